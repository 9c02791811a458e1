// Where the page's build keeps the sandbox engine and the assertion library. Both are separate
// assets, fetched only when the first script runs.
import { newQuickJSWASMModuleFromVariant, newVariant, type QuickJSWASMModule } from "quickjs-emscripten-core";
import releaseSyncVariant from "@jitl/quickjs-wasmfile-release-sync";
import engineWasmUrl from "@jitl/quickjs-wasmfile-release-sync/wasm?url";
import chaiSourceUrl from "chai/chai.js?url";

export const loadScriptEngine = (): Promise<QuickJSWASMModule> =>
  newQuickJSWASMModuleFromVariant(newVariant(releaseSyncVariant, { wasmLocation: engineWasmUrl }));

export async function loadChaiSource(): Promise<string> {
  const reply = await fetch(chaiSourceUrl);
  if (!reply.ok) throw new Error(`The assertion library could not be loaded (${reply.status})`);
  return reply.text();
}
