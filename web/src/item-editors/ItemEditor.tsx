import { ExampleEditor } from "../example-editor/ExampleEditor";
import { ContainerEditor } from "./ContainerEditor";
import { EnvironmentEditor } from "./EnvironmentEditor";

export type ItemEditorKind = "collection" | "folder" | "example" | "environment" | "globals";

/** The editor of a tab that is not a request. */
export function ItemEditor({ tabId, kind }: { tabId: string; kind: ItemEditorKind }) {
  switch (kind) {
    case "collection":
    case "folder":
      return <ContainerEditor itemId={tabId} />;
    case "example":
      return <ExampleEditor itemId={tabId} />;
    case "environment":
    case "globals":
      return <EnvironmentEditor itemId={tabId} />;
  }
}
