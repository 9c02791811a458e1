import { newEntityId } from "../../ids/uuid";
import type { ItemType } from "../../schemas/fields";
import { MAX_FOLDER_DEPTH } from "../../tree/parent-rules";
import { WorkspaceFixture } from "./workspace-items";

/** A seeded linear congruential generator, so every generated tree can be made again from its seed. */
export function seededRandom(seed: number): (bound: number) => number {
  let state = seed >>> 0;
  return (bound) => {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    return (state >>> 8) % bound;
  };
}

const NAME_PARTS = ["Orders", "ユーザー", "Zoë", "🚀 launch", "naïve café", "Ünïcødé", "x", "  padded  ", "数据", "שלום"];
const METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"];

/** A random workspace: collections with folders up to the depth limit, requests, examples and environments. */
export function randomWorkspace(seed: number): WorkspaceFixture {
  const random = seededRandom(seed);
  const pick = <T>(list: readonly T[]) => list[random(list.length)]!;
  const name = () => `${pick(NAME_PARTS)} ${random(1000)}`;
  const fixture = new WorkspaceFixture();
  const row = () => ({ id: newEntityId(), key: name(), value: name(), enabled: random(4) > 0 });

  const fill = (parentId: string, depth: number) => {
    for (let count = random(5); count > 0; count--) {
      const kind: ItemType = depth < MAX_FOLDER_DEPTH && random(3) === 0 ? "folder" : "request";
      if (kind === "folder") {
        fill(fixture.add("folder", parentId, { name: name(), scripts: { preRequest: `vn.log(${depth})`, postResponse: "" } }), depth + 1);
        continue;
      }
      // The editor keeps the query and path-variable rows in step with the URL.
      const query = String(random(9));
      const request = fixture.add("request", parentId, {
        name: name(),
        method: pick(METHODS),
        url: `https://api.example.com/${encodeURIComponent(name())}/:id?q=${query}`,
        params: [{ id: newEntityId(), key: "q", value: query }],
        pathVariables: [{ id: newEntityId(), key: "id", value: String(random(100)) }],
        headers: Array.from({ length: random(3) }, row),
        body: { mode: "raw", raw: JSON.stringify({ text: name() }) },
        auth: pick([{ type: "inherit" }, { type: "bearer", token: name() }, { type: "basic", username: name(), password: "p" }]),
      });
      for (let examples = random(3); examples > 0; examples--) {
        fixture.add("example", request, { name: name(), request: { url: "https://x" }, response: { status: 100 + random(500), body: name() } });
      }
    }
  };

  for (let roots = 1 + random(3); roots > 0; roots--) {
    if (random(4) === 0) fixture.add("environment", null, { name: name(), variables: Array.from({ length: random(4) }, row) });
    else fill(fixture.add("collection", null, { name: name(), variables: Array.from({ length: random(3) }, row) }), 0);
  }
  return fixture;
}
