import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { WorkspaceKeyRing } from "./key-ring";
import { generateWorkspaceKey } from "./workspace-keys";

beforeAll(readyCrypto);

const isZero = (bytes: Uint8Array) => bytes.length > 0 && bytes.every((byte) => byte === 0);

describe("the workspace key ring", () => {
  it("answers the highest version as current, whatever order the versions came in", () => {
    const ring = new WorkspaceKeyRing();
    const [v1, v3] = [generateWorkspaceKey(), generateWorkspaceKey()];
    ring.set("ws", 3, v3);
    ring.set("ws", 1, v1);
    expect(ring.current("ws")).toEqual({ keyVersion: 3, key: v3 });
    expect(ring.get("ws", 1)).toBe(v1);
    expect(ring.get("ws", 2)).toBeUndefined();
    expect([ring.has("ws"), ring.has("other"), ring.current("other")]).toEqual([true, false, undefined]);
  });

  it("zeroes the very arrays it handed out when a workspace is forgotten, and keeps the others", () => {
    const ring = new WorkspaceKeyRing();
    ring.set("ws", 1, generateWorkspaceKey());
    ring.set("ws", 2, generateWorkspaceKey());
    ring.set("kept", 1, generateWorkspaceKey());
    const heldByCaller = [ring.get("ws", 1)!, ring.current("ws")!.key];
    const kept = ring.get("kept", 1)!;

    ring.forget("ws");
    expect(heldByCaller.map(isZero)).toEqual([true, true]);
    expect([ring.has("ws"), ring.current("ws")]).toEqual([false, undefined]);
    expect(isZero(kept)).toBe(false);
    expect(ring.get("kept", 1)).toBe(kept);
  });

  it("zeroes every key on clear", () => {
    const ring = new WorkspaceKeyRing();
    const keys = ["a", "b", "c"].map((workspaceId) => {
      const key = generateWorkspaceKey();
      ring.set(workspaceId, 1, key);
      return key;
    });
    ring.clear();
    expect(keys.map(isZero)).toEqual([true, true, true]);
    expect(["a", "b", "c"].some((workspaceId) => ring.has(workspaceId))).toBe(false);
  });

  it("wipes a key that a new one replaces under the same version", () => {
    const ring = new WorkspaceKeyRing();
    const replaced = generateWorkspaceKey();
    const replacement = generateWorkspaceKey();
    const copy = replacement.slice();
    ring.set("ws", 1, replaced);
    ring.set("ws", 1, replacement);
    ring.set("ws", 1, replacement);
    expect(isZero(replaced)).toBe(true);
    expect(ring.get("ws", 1)).toEqual(copy);
  });
});
