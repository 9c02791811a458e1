import type { HttpHeader, HttpRequestSpec } from "@velorn/shared";

/** What a sent request's response looked like, without its body. */
export interface HistoryResponseMeta {
  status: number;
  statusText: string;
  headers: HttpHeader[];
  sizeBytes: number;
  timeMs: number;
}

/** A secret value the entry's request holds, with the secret variable it came from, where there was one. */
export interface HistorySecret {
  value: string;
  variable: string | null;
}

/** One sent request as the history keeps it. */
export interface HistoryEntry {
  id: string;
  workspaceId: string;
  /** null for a draft tab that was never saved. */
  requestItemId: string | null;
  name: string;
  method: string;
  url: string;
  status: number | null;
  durationMs: number | null;
  sizeBytes: number | null;
  /** The failure's message when the send failed. */
  error: string | null;
  /**
   * The spec that was sent; the automatic headers are named so that reopening can leave them out.
   * `secrets` (longest first, so that none hides inside another) keeps the secret values out of a
   * reopened tab; it is absent in entries written before it was kept.
   */
  request: HttpRequestSpec & { autoHeaderNames: string[]; secrets?: HistorySecret[] };
  /** null when the send failed. */
  response: HistoryResponseMeta | null;
  /** The start of the base64 body, when responses are kept in history. */
  responseBodyPreview: string | null;
  createdAt: string;
}

/** An entry as the history panel holds it: all but the kept body, which is read when the entry is opened. */
export type HistoryListing = Omit<HistoryEntry, "responseBodyPreview">;
