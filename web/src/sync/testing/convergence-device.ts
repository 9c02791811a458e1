// One device of the convergence test, run as its own process so that the test can kill it outright:
// it signs in, opens the workspace in an engine over its SQLite file and then does what the driver
// asks on its standard input, one command a line, answering each on standard output. An edit is
// answered once it is written to the file, so that an answered edit is one the user saved. Conflicts
// and refusals are told as they happen.
import { base64Codec, descendantsOf, type ItemPayload } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { createRowCipher } from "../../platform/row-cipher";
import { createSqliteLocalStore } from "../../platform/sqlite-local-store";
import { SqliteFileDatabase } from "../../test/sqlite-file-database";
import { draftChanges, withPatch } from "../../workspace/draft-changes";
import { WorkspaceSyncEngine } from "../sync-engine";
import type { ConflictEvent } from "../sync-types";
import { beforeWrites } from "./before-writes";
import { marked, marksOf, orderOf, type DeviceCommand, type DeviceEvent, type DeviceMade, type DeviceState, type EditResult } from "./convergence-protocol";
import { signInDevice, type DeviceSignIn } from "./device-config";

export interface ConvergenceDeviceConfig extends DeviceSignIn {
  localDbKey: string;
  dbFile: string;
}

const config = JSON.parse(process.env.VELORN_CONVERGENCE_DEVICE ?? "{}") as ConvergenceDeviceConfig;
const say = (line: object) => process.stdout.write(`${JSON.stringify(line)}\n`);

await readyCrypto();
const app = await signInDevice(config);
let writesLeft = 0;
const db = new SqliteFileDatabase(config.dbFile);
const stored = createSqliteLocalStore({ db, cipher: createRowCipher(base64Codec.decode(config.localDbKey)), userId: config.userId }).persistence;
const engine = new WorkspaceSyncEngine({
  workspaceId: config.workspaceId,
  userId: config.userId,
  api: app.api,
  keyRing: new MapKeyRing().set(config.workspaceId, 1, base64Codec.decode(config.workspaceKey)),
  persistence: beforeWrites(stored, () => {
    if (writesLeft > 0 && --writesLeft === 0) process.kill(process.pid, "SIGKILL");
  }),
});
// The conflicts offered and not chosen on yet, kept beside the file as the window keeps them with the
// unsaved documents, so that the user still chooses on them after a kill.
const offeredFile = `${config.dbFile}.offered.json`;
const offered = new Map<string, ConflictEvent>(existsSync(offeredFile) ? (JSON.parse(readFileSync(offeredFile, "utf8")) as Array<[string, ConflictEvent]>) : []);
// Written beside and renamed over, so that a kill in the middle of the write leaves the last list whole.
const keepOffered = () => {
  writeFileSync(`${offeredFile}.new`, JSON.stringify([...offered]));
  renameSync(`${offeredFile}.new`, offeredFile);
};
engine.onConflict((event) => {
  offered.set(event.id, event);
  keepOffered();
  say({ event: "conflict", id: event.id, localMarks: event.local?.deleted ? [] : marksOf(event.local) } satisfies DeviceEvent);
});
engine.onError((event) => say({ event: "refused", id: event.id, code: event.code, localMarks: marksOf(event.local) } satisfies DeviceEvent));
// Ready once the workspace shows, from the file or from the server, or once loading gave up: a pull
// held back by the network must not keep the user from working on what the file holds.
await new Promise<void>((resolve) => {
  engine.subscribe(() => engine.getSnapshot().loaded && resolve());
  void engine.load().catch(() => undefined).finally(resolve);
});
say({ event: "ready" } satisfies DeviceEvent);

/** Everything a delete of the item takes away, as this device shows it. */
function marksBelow(id: string): string[] {
  const live = [...engine.getSnapshot().items.values()].filter((item) => !item.deleted);
  return [engine.get(id), ...descendantsOf(live, id)].flatMap((item) => marksOf(item));
}

/** An edit the user makes, with the item's mark added once it is done, as one edit. */
function markAfter(edit: () => string | null, label: string, marks: (id: string) => string[] = (id) => marksOf(engine.get(id))): EditResult {
  return engine.editTogether(() => {
    const id = edit();
    const item = id === null ? undefined : engine.get(id);
    if (!item?.payload) return { applied: false };
    engine.updatePayload(item.id, marked(item.payload, marks(item.id), label, item.parentId));
    return { applied: true, id: item.id };
  });
}

function resolve(id: string, choice: "mine" | "theirs", label: string): EditResult {
  const event = offered.get(id);
  offered.delete(id);
  keepOffered();
  if (!event || choice === "theirs") return { applied: event !== undefined };
  // Keeping mine after seeing theirs: my version, built on everything both sides held and on what the
  // user made of the item here since they were offered the choice.
  const seen = [...new Set([...marksOf(event.local), ...marksOf(event.current), ...marksOf(engine.get(id))])];
  if (!event.local || event.local.deleted || !event.local.payload) {
    // Keeping my delete: deleted again on the version shown against it, as the interface does.
    if (!engine.get(id)) return { applied: false };
    const gone = marksBelow(id);
    engine.keepMyDelete(id, event.current.version);
    return { applied: true, id, seen: gone };
  }
  // As the window sends it: the fields the user changed, on top of the version chosen against.
  const base = event.base && !event.base.deleted ? event.base.payload : null;
  const theirs = event.current.deleted ? null : event.current.payload;
  const payload = base && theirs ? withPatch(theirs, draftChanges(base, event.local.payload, theirs).patch) : event.local.payload;
  return markAfter(() => engine.keepMine(id, payload, event.current), label, () => seen);
}

async function run(command: DeviceCommand): Promise<unknown> {
  switch (command.do) {
    case "update":
      return markAfter(() => (engine.get(command.id)?.payload ? command.id : null), command.mark);
    case "create": {
      const made = engine.createItem(command.type, command.parentId, { name: command.mark });
      return markAfter(() => made?.id ?? null, command.mark, () => []);
    }
    case "move":
      return markAfter(() => {
        const siblings = engine.orderedChildren(command.parentId).filter((each) => each.id !== command.id);
        const before = command.before === null || siblings.length === 0 ? null : siblings[command.before % siblings.length]!.id;
        return engine.get(command.parentId) && engine.move(command.id, command.parentId, before) === null ? command.id : null;
      }, command.mark);
    case "remove": {
      if (!engine.get(command.id)) return { applied: false } satisfies EditResult;
      const seen = marksBelow(command.id);
      engine.remove(command.id);
      return { applied: true, id: command.id, seen } satisfies EditResult;
    }
    case "resolve":
      return resolve(command.id, command.choice, command.mark);
    case "sync":
      void engine.flush().catch(() => undefined).then(() => engine.pull());
      return null;
    case "killBeforeWrite":
      writesLeft = command.write;
      return null;
    case "heal":
      if (engine.getSnapshot().status === "error") await engine.retry().catch(() => undefined);
      await engine.retryNow();
      await engine.pull();
      return null;
    case "state": {
      const snapshot = engine.getSnapshot();
      const items = [...snapshot.items.values()].map(({ id, type, parentId, collectionId, sortKey, version, deleted, payload }) => ({
        id, type, parentId, collectionId, sortKey, version, deleted, payload: payload as ItemPayload | null,
      }));
      return { status: snapshot.status, lastErrorCode: snapshot.lastErrorCode, pending: engine.hasAnyPendingChanges(), items, order: orderOf(engine.tree()) } satisfies DeviceState;
    }
  }
}

const EDITS: ReadonlySet<DeviceCommand["do"]> = new Set(["update", "create", "move", "remove", "resolve"]);

for await (const line of createInterface({ input: process.stdin })) {
  const { n, ...command } = JSON.parse(line) as DeviceCommand & { n: number };
  try {
    const result = await run(command as DeviceCommand);
    if (EDITS.has(command.do)) say({ n, made: result as EditResult } satisfies DeviceMade);
    await engine.settled();
    say({ n, ok: true, result: result ?? null });
  } catch (error) {
    say({ n, ok: false, error: error instanceof Error ? (error.stack ?? error.message) : String(error) });
  }
}
