import type { RequestPayload } from "@velorn/shared";

/** A panel's edit: fields merged over the request, or the next request worked out from the current one. */
export type RequestUpdate = (change: Partial<RequestPayload> | ((current: RequestPayload) => RequestPayload)) => void;

/** Edits the body alone, from the body as it is when the edit lands. */
export const updateBody =
  (update: RequestUpdate) =>
  (patch: Partial<RequestPayload["body"]>): void =>
    update((current) => ({ ...current, body: { ...current.body, ...patch } }));
