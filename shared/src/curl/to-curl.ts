// A curl command line that sends what `http_send` would send for the same wire request.
import type { HttpRequestSpec, MultipartPart, RequestBody } from "../requests/http-records";
import { mediaTypeForPath } from "../requests/media-type-for-path";
import { percentEncodeComponent } from "../variables/percent-encoding";
import { shellQuote } from "./shell-quote";

interface CurlOption {
  name: string;
  argument?: string;
}

/** curl's own default for -L; only another limit needs --max-redirs. */
const CURL_DEFAULT_MAX_REDIRECTS = 50;

function methodOptions(method: string, body: RequestBody): CurlOption[] {
  const hasBody = body.kind !== "none";
  // curl refuses -I beside a body option ("only one HTTP request method"); -X keeps both.
  if (method === "HEAD") return hasBody ? [{ name: "-X", argument: "HEAD" }] : [{ name: "-I" }];
  if (method === "GET") return hasBody ? [{ name: "-X", argument: "GET" }] : [];
  if (method === "POST" && hasBody) return [];
  return [{ name: "-X", argument: method }];
}

/**
 * curl reads a -F value that begins with `@` or `<` as a file to upload, and cuts it at a `;`.
 * Such a word goes in double quotes, which curl takes literally, so a shared request cannot make
 * the command read a local file or lose part of its value.
 */
function formWord(text: string): string {
  if (!/^[@<"]|[;,"]/.test(text)) return text;
  return `"${text.replace(/["\\]/g, "\\$&")}"`;
}

function partOption(part: MultipartPart): CurlOption {
  const type = part.contentType === undefined ? "" : `;type=${part.contentType}`;
  if (part.kind === "file") {
    return { name: "-F", argument: `${part.name}=@${formWord(part.path)};filename=${formWord(part.fileName)}${type}` };
  }
  if (part.contentType === undefined) return { name: "--form-string", argument: `${part.name}=${part.value}` };
  return { name: "-F", argument: `${part.name}=${formWord(part.value)}${type}` };
}

function bodyOptions(body: RequestBody): CurlOption[] {
  switch (body.kind) {
    case "text":
      return [{ name: "--data-raw", argument: body.text }];
    case "urlencoded":
      return body.fields.map((field) => ({
        name: "--data-urlencode",
        argument: `${percentEncodeComponent(field.name)}=${field.value}`,
      }));
    case "multipart":
      return body.parts.map(partOption);
    case "file":
      return [{ name: "--data-binary", argument: `@${body.path}` }];
    case "none":
      return [];
  }
}

/**
 * The type the engine gives a file body the headers leave without one: the body's own, else the
 * one of the file's extension. curl would send its form type for --data-binary instead.
 */
function fileTypeHeader(spec: HttpRequestSpec): CurlOption[] {
  if (spec.body.kind !== "file" || spec.headers.some((header) => header.name.toLowerCase() === "content-type")) return [];
  const own = spec.body.contentType?.trim() ?? "";
  return [{ name: "-H", argument: `Content-Type: ${own !== "" ? own : mediaTypeForPath(spec.body.path)}` }];
}

/** Characters that the engine's URL reading leaves as they are and curl takes as they are. */
const WIRE_READY_URL = /^[A-Za-z0-9\-._~:/?#[\]@!$&()*+,;=%]*$/;

/**
 * The URL as curl must be given it to send the engine's bytes. The engine reads a URL as a browser
 * does and percent-encodes what must be (a blank, quotes, non-ASCII text), even when encoding is off
 * for the request; curl refuses a blank and sends other such characters raw. A URL with any of them
 * is written in the engine's form; any other URL stays as the user wrote it.
 */
function wireUrl(url: string): string {
  if (WIRE_READY_URL.test(url) || !URL.canParse(url)) return url;
  return new URL(url).href;
}

export function toCurl(spec: HttpRequestSpec): string {
  const options: CurlOption[] = [];
  const url = wireUrl(spec.url);
  // Brackets and braces in a URL are curl's globbing syntax (an IPv6 host would fail, {a,b} would
  // send two requests); --globoff makes curl take the URL as it stands.
  if (/[[\]{}]/.test(url)) options.push({ name: "--globoff" });
  options.push(...methodOptions(spec.method, spec.body));
  for (const header of spec.headers) {
    options.push({ name: "-H", argument: header.value === "" ? `${header.name};` : `${header.name}: ${header.value}` });
  }
  options.push(...fileTypeHeader(spec));
  options.push(...bodyOptions(spec.body));
  if (spec.followRedirects) {
    options.push({ name: "-L" });
    if (spec.maxRedirects !== CURL_DEFAULT_MAX_REDIRECTS) options.push({ name: "--max-redirs", argument: String(spec.maxRedirects) });
  }
  if (!spec.verifySsl) options.push({ name: "-k" });
  if (spec.timeoutMs > 0) options.push({ name: "--max-time", argument: String(spec.timeoutMs / 1000) });

  const lines = [`curl ${shellQuote(url)}`];
  for (const option of options) {
    lines.push(`  ${option.name}${option.argument === undefined ? "" : ` ${shellQuote(option.argument)}`}`);
  }
  return lines.join(" \\\n");
}
