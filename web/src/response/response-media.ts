// What a response's media type says about showing and saving its body.
import { FORMAT_OUTPUT_LIMIT, type HttpHeader, type HttpResponse } from "@velorn/shared";

/** Above this body size the body is shown as received: no formatting, no highlighting. */
export const LARGE_RESPONSE_BYTES = FORMAT_OUTPUT_LIMIT;

export const PREVIEW_IMAGE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"];
const PREVIEW_PAGE_TYPES: readonly string[] = ["text/html", "application/xhtml+xml"];

/** The Content-Type's media type, lower-cased and without parameters; empty without the header. */
export function responseContentType(headers: readonly HttpHeader[]): string {
  const value = headers.find((header) => header.name.toLowerCase() === "content-type")?.value ?? "";
  return value.split(";")[0]!.trim().toLowerCase();
}

export const isPreviewImage = (mediaType: string) => PREVIEW_IMAGE_TYPES.includes(mediaType);
export const isPreviewable = (mediaType: string) => isPreviewImage(mediaType) || PREVIEW_PAGE_TYPES.includes(mediaType);

const SAVABLE_NAME = /^[\w.-]+\.[A-Za-z0-9]{1,8}$/;

function lastPathSegment(url: string): string {
  try {
    return decodeURIComponent(new URL(url).pathname.split("/").pop() ?? "");
  } catch {
    return "";
  }
}

function extensionFor(mediaType: string): string {
  if (mediaType.startsWith("image/")) {
    const subtype = mediaType.slice("image/".length);
    return subtype === "svg+xml" ? "svg" : subtype === "jpeg" ? "jpg" : subtype;
  }
  if (mediaType.includes("json")) return "json";
  if (mediaType.includes("html")) return "html";
  if (mediaType.includes("xml")) return "xml";
  if (mediaType.startsWith("text/")) return "txt";
  return "bin";
}

/** The URL's own file name when it looks like one, else "response." with an extension from the media type. */
export function responseFileName(response: Pick<HttpResponse, "finalUrl" | "headers">): string {
  const segment = lastPathSegment(response.finalUrl);
  if (SAVABLE_NAME.test(segment)) return segment;
  return `response.${extensionFor(responseContentType(response.headers))}`;
}
