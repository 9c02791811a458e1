// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The host keeps its commands in the dispatcher's table and grants the plugins' in its permission
// table; the page names each command it calls. Each side is read as written, so that a command
// added, renamed or dropped on one side alone fails here rather than as "not found" in the window.
const here = path.dirname(fileURLToPath(import.meta.url));
const hostLib = path.resolve(here, "../../../host/src/lib");

const matches = (text: string, pattern: RegExp) => [...text.matchAll(pattern)].map((match) => match[1]!);

function commandsThePageCalls(): string[] {
  const sources = readdirSync(here)
    .filter((name) => name.endsWith(".ts") && !name.endsWith(".test.ts"))
    .map((name) => readFileSync(path.join(here, name), "utf8"))
    .join("\n");
  return [...new Set(matches(sources, /invoke(?:Host|ForNothing)(?:<[^>]*>)?\("([^"]+)"/g))].sort();
}

function dispatcherCommands(): string[] {
  const source = readFileSync(path.join(hostLib, "dispatcher.cpp"), "utf8");
  const table = source.slice(source.indexOf("commands() {"), source.indexOf("return table;"));
  return matches(table, /^ {6}\{"([a-z_]+)",$/gm).sort();
}

function grantedPluginCommands(): string[] {
  return matches(readFileSync(path.join(hostLib, "permissions.cpp"), "utf8"), /"(plugin:[a-z-]+\|[a-z_]+)"/g);
}

describe("the commands the page calls", () => {
  const called = commandsThePageCalls();

  it("are the host's own commands, every one of them", () => {
    const own = dispatcherCommands();
    expect(own).toHaveLength(11);
    expect(called.filter((command) => !command.startsWith("plugin:"))).toEqual(own);
  });

  it("reach the plugins only through commands the main window is granted", () => {
    const granted = grantedPluginCommands();
    expect(called.filter((command) => command.startsWith("plugin:") && !granted.includes(command))).toEqual([]);
  });
});
