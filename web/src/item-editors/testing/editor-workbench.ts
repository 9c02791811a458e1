// The workbench around an item editor: the request editor's harness, with the environments and
// globals of its workspace starting empty and no environment active.
import { USER_ID, WORKSPACE_ID, workbenchHarness, type HarnessOptions } from "../../request-editor/testing/workbench-harness";
import { DEFAULT_GLOBALS, environmentStore } from "../../workspace/environment-store";

export { WORKSPACE_ID };

export async function editorWorkbench(options: HarnessOptions = {}) {
  const harness = await workbenchHarness(options);
  environmentStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, activeEnvId: null, globals: DEFAULT_GLOBALS });
  return harness;
}
