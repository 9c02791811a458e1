// The same engine build the page uses, loaded the way Node loads it, for tests and benchmarks.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from "quickjs-emscripten-core";
import releaseSyncVariant from "@jitl/quickjs-wasmfile-release-sync";

const require = createRequire(import.meta.url);

export const loadNodeScriptEngine = (): Promise<QuickJSWASMModule> => newQuickJSWASMModuleFromVariant(releaseSyncVariant);

export const loadNodeChaiSource = (): Promise<string> => readFile(require.resolve("chai/chai.js"), "utf8");
