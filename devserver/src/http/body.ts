import type { IncomingMessage } from "node:http";
import { ApiFailure, badRequest } from "./api-error";

/** Reads the whole body (any method, DELETE included) up to `limitBytes`; an empty body gives "". */
export async function readBodyText(req: IncomingMessage, limitBytes: number): Promise<string> {
  const declared = Number(req.headers["content-length"] ?? "0");
  if (declared > limitBytes) throw tooLarge();
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > limitBytes) throw tooLarge();
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString("utf8");
}

/** The body as JSON; an absent body counts as `undefined` so that schemas decide whether one is needed. */
export async function readJsonBody(req: IncomingMessage, limitBytes: number): Promise<unknown> {
  const text = await readBodyText(req, limitBytes);
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw badRequest("INVALID_JSON", "The request body is not valid JSON.");
  }
}

function tooLarge(): ApiFailure {
  return new ApiFailure(413, "PAYLOAD_TOO_LARGE", "The request body is too large.");
}
