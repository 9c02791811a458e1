// The records exchanged with the native HTTP engine through `http_send`.
import { z } from "zod";
import { HttpMethod } from "../schemas/fields";

export const HttpHeader = z.object({ name: z.string(), value: z.string() });
export type HttpHeader = z.infer<typeof HttpHeader>;

export const FormField = z.object({ name: z.string(), value: z.string() });
export type FormField = z.infer<typeof FormField>;

export const MultipartPart = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("text"), name: z.string(), value: z.string(), contentType: z.string().optional() }),
  z.object({
    kind: z.literal("file"),
    name: z.string(),
    path: z.string(),
    fileName: z.string(),
    contentType: z.string().optional(),
    /** The row the file is sent for (`fileRowKey`); the host sends a file only for a row it was picked for. */
    rowId: z.string().optional(),
  }),
]);
export type MultipartPart = z.infer<typeof MultipartPart>;

export const RequestBody = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("none") }),
  z.object({ kind: z.literal("text"), text: z.string() }),
  z.object({ kind: z.literal("urlencoded"), fields: z.array(FormField) }),
  z.object({ kind: z.literal("multipart"), parts: z.array(MultipartPart) }),
  z.object({ kind: z.literal("file"), path: z.string(), contentType: z.string().optional(), rowId: z.string().optional() }),
]);
export type RequestBody = z.infer<typeof RequestBody>;

export const HttpRequestSpec = z.object({
  requestId: z.string().min(1),
  method: HttpMethod,
  url: z.string().min(1),
  headers: z.array(HttpHeader),
  body: RequestBody,
  timeoutMs: z.int().min(1),
  followRedirects: z.boolean(),
  maxRedirects: z.int().min(0),
  verifySsl: z.boolean(),
  /**
   * The headers the request's authentication added: credentials that the engine drops on a
   * redirect to another origin, as it drops Authorization. Absent when the auth added none.
   */
  authHeaderNames: z.array(z.string()).optional(),
});
export type HttpRequestSpec = z.infer<typeof HttpRequestSpec>;

/** In the order every list of kinds uses; `browser_blocked` and `mixed_content` come only from a browser host. */
export const HTTP_ERROR_KINDS = [
  "invalid_url",
  "dns",
  "connect",
  "tls",
  "timeout",
  "too_many_redirects",
  "body_too_large",
  "file_not_found",
  "cancelled",
  "browser_blocked",
  "mixed_content",
  "other",
] as const;
export const HttpErrorKind = z.enum(HTTP_ERROR_KINDS);
export type HttpErrorKind = z.infer<typeof HttpErrorKind>;

/** What the user should know about a send besides its outcome (a proxy setting passed over), each once. */
const SendNotices = z.array(z.string()).optional();

export const HttpError = z.object({ kind: HttpErrorKind, message: z.string(), notices: SendNotices });
export type HttpError = z.infer<typeof HttpError>;

export const HttpResponse = z.object({
  status: z.int(),
  statusText: z.string(),
  httpVersion: z.string(),
  headers: z.array(HttpHeader),
  bodyBase64: z.string(),
  bodySize: z.int(),
  headersSize: z.int(),
  timings: z.object({ totalMs: z.number(), ttfbMs: z.number().optional() }),
  finalUrl: z.string(),
  /** The method of the request that drew this response: a redirect may have turned it into GET. */
  finalMethod: z.string().optional(),
  notices: SendNotices,
});
export type HttpResponse = z.infer<typeof HttpResponse>;

export const HttpSendResult = z.discriminatedUnion("ok", [
  z.object({ ok: z.literal(true), response: HttpResponse }),
  z.object({ ok: z.literal(false), error: HttpError }),
]);
export type HttpSendResult = z.infer<typeof HttpSendResult>;
