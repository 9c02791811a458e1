// The script worker: every user script runs here, each in a fresh sandbox runtime.
import { createScriptRunner } from "@velorn/shared";
import { serveScriptRuns } from "@velorn/shared/scripting/script-worker-loop";
import { loadChaiSource, loadScriptEngine } from "./script-engine-loaders";

serveScriptRuns(self, createScriptRunner(loadScriptEngine, loadChaiSource));
