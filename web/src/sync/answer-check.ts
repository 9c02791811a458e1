import type { ItemOp, ItemOpResult, ItemType } from "@velorn/shared";

/**
 * Why a result is no answer to the operation sent, or null when it is one. The state a result carries
 * must be of the operation's item, of its type and of this workspace: another item's state taken as the
 * edited item's newer version would be shown as someone else's change, and Keep mine would seal that
 * item's content into this one for every member. `knownType` is the item's type as confirmed here, for
 * a delete, which names none.
 */
export function wrongAnswer(result: ItemOpResult, sent: ItemOp, workspaceId: string, knownType: ItemType | undefined): string | null {
  if (result.status === "error") return null;
  const state = result.status === "ok" ? result.item : result.current;
  const type = sent.op === "upsert" ? sent.type : knownType;
  const fault =
    state.id !== sent.id
      ? `the state of another item (${state.id})`
      : state.workspaceId !== workspaceId
        ? "an item of another workspace"
        : type !== undefined && state.type !== type
          ? `a ${state.type} where a ${type} was sent`
          : null;
  return fault && `The server answered the change of ${sent.id} with ${fault}; the change was not taken as saved and waits to be sent again.`;
}
