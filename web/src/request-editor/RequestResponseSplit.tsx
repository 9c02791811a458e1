import { RegionBoundary } from "../design/RegionBoundary";
import { SplitPane } from "../design/SplitPane";
import { ItemVariableContext } from "../item-editors/ItemVariableContext";
import { ResponsePane } from "../response/ResponsePane";
import { useSettings } from "../settings/settings-store";
import { RequestEditor } from "./RequestEditor";

/** The request above or beside its response, as the layout setting asks. */
export function RequestResponseSplit({ itemId }: { itemId: string }) {
  const layout = useSettings((settings) => settings.layout);
  const right = layout === "right";
  return (
    <SplitPane
      // Keyed by layout: each layout is its own split with its own remembered sizes.
      key={layout}
      id={right ? "workbench-main-right" : "workbench-main"}
      orientation={right ? "horizontal" : "vertical"}
      defaultSizes={[55, 45]}
      minSizes={right ? [320, 280] : [120, 120]}
      className="vn-request-split"
      first={
        <ItemVariableContext itemId={itemId}>
          <RequestEditor itemId={itemId} />
        </ItemVariableContext>
      }
      second={
        <RegionBoundary region="The response">
          <ResponsePane itemId={itemId} />
        </RegionBoundary>
      }
    />
  );
}
