// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The folders of the page from the bottom up. A module may import from its own floor and the floors
// beneath it, never from one above: what a lower module needs is passed in by whoever wires it.
const FLOORS: ReadonlyArray<{ folders: readonly string[]; why: string }> = [
  {
    folders: ["platform", "api", "design", "settings"],
    why: "the host, the server, the widgets and the user's preferences: every feature uses them, and they know none",
  },
  {
    folders: ["sync", "console", "scripting", "import"],
    why: "engines the features share (sync, the run's console, the script and import workers), handed their parts by whoever wires them",
  },
  {
    folders: ["crypto"],
    why: "the keys: the sync engine is handed its key ring, and the session decides on encryption above",
  },
  {
    folders: ["account"],
    why: "the signed-in session: its start settles the encryption state beneath it, and every feature runs inside it",
  },
  {
    folders: ["workspace", "requests", "editor", "oauth2", "encryption", "updates"],
    why: "the features, which may use one another",
  },
  {
    folders: ["workbench", "app", "request-editor", "item-editors", "example-editor", "response", "side-panels", "search", "import-export"],
    why: "the screens and their parts, which share the workbench's context, and the app that routes and wires them",
  },
  { folders: ["bootstrap", ""], why: "starts the page: the entry module and what it runs first" },
];

/** Test code may assemble real parts from any floor; only what ships is held to the floors. */
const isTestCode = (file: string) => /\.test\.tsx?$/.test(file) || /(^|\/)(test|testing)\//.test(file);

interface UpwardImport {
  file: string;
  imports: string;
}

const floorOf = new Map(FLOORS.flatMap(({ folders }, floor) => folders.map((folder) => [folder, floor] as const)));

/** The folder of a path relative to the source root; "" for a file at the root itself. */
const folderOf = (file: string) => (file.includes("/") ? file.slice(0, file.indexOf("/")) : "");

/** Every relative module a source names: static imports and re-exports, side-effect and dynamic imports. */
function relativeImports(source: string): string[] {
  return ts
    .preProcessFile(source, true, true)
    .importedFiles.map(({ fileName }) => fileName)
    .filter((name) => name.startsWith("."));
}

/**
 * The imports of the shipped modules that reach a higher floor or into test code, and the folders
 * that have no floor. `sources` maps each path relative to the source root to its text.
 */
function layeringFaults(sources: ReadonlyMap<string, string>): { upward: UpwardImport[]; unplaced: string[] } {
  const upward: UpwardImport[] = [];
  const unplaced = new Set<string>();
  for (const [file, source] of sources) {
    const folder = folderOf(file);
    const floor = floorOf.get(folder);
    if (floor === undefined) {
      if (!isTestCode(file)) unplaced.add(folder);
      continue;
    }
    if (isTestCode(file)) continue;
    for (const name of relativeImports(source)) {
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), name));
      if (target.startsWith("../")) continue;
      const targetFloor = floorOf.get(folderOf(target));
      if (isTestCode(target) || (targetFloor !== undefined && targetFloor > floor)) upward.push({ file, imports: target });
    }
  }
  return { upward, unplaced: [...unplaced].sort() };
}

function readSources(root: string): Map<string, string> {
  const sources = new Map<string, string>();
  for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !/\.(ts|tsx)$/.test(entry.name)) continue;
    const full = path.join(entry.parentPath, entry.name);
    sources.set(path.relative(root, full).split(path.sep).join("/"), readFileSync(full, "utf8"));
  }
  return sources;
}

describe("the page's layers", () => {
  it("import only from their own floor and the floors beneath it", () => {
    const root = path.dirname(fileURLToPath(import.meta.url));
    const sources = readSources(root);
    expect(sources.size).toBeGreaterThan(100);
    const { upward, unplaced } = layeringFaults(sources);
    expect(unplaced, "folders without a floor: give each one in FLOORS").toEqual([]);
    expect(upward.map(({ file, imports }) => `${file} imports ${imports}`)).toEqual([]);
  });

  it("finds every kind of import that runs up, and into test code", () => {
    const sources = new Map([
      ["platform/store.ts", 'import { a } from "../sync/engine";\nexport { b } from "../design/x";\n'],
      ["design/field.tsx", 'import "../editor/field.css";\nconst later = () => import("../app/lazy");\n'],
      ["sync/engine.ts", 'import type { T } from "../account/types";\nimport { c } from "./testing/fixture";\n'],
      ["crypto/keys.ts", 'import { d } from "../platform/store";\nimport { e } from "./ring";\nimport { f } from "@velorn/shared";\n'],
      ["account/session.ts", 'import { g } from "../crypto/keys";\nimport { h } from "../settings/theme";\n'],
      ["sync/engine.test.ts", 'import { i } from "../app/wiring";\n'],
      ["widgets/thing.ts", 'import { j } from "../platform/store";\n'],
      ["main.tsx", 'import { k } from "./bootstrap/start";\n'],
    ]);
    expect(layeringFaults(sources)).toEqual({
      upward: [
        { file: "platform/store.ts", imports: "sync/engine" },
        { file: "design/field.tsx", imports: "editor/field.css" },
        { file: "design/field.tsx", imports: "app/lazy" },
        { file: "sync/engine.ts", imports: "account/types" },
        { file: "sync/engine.ts", imports: "sync/testing/fixture" },
      ],
      unplaced: ["widgets"],
    });
  });
});
