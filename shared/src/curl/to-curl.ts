// A curl command line that sends what `http_send` would send for the same wire request.
import type { HttpRequestSpec, MultipartPart, RequestBody } from "../requests/http-records";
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
  if (method === "HEAD") return [{ name: "-I" }];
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

export function toCurl(spec: HttpRequestSpec): string {
  const options: CurlOption[] = [];
  // Brackets and braces in a URL are curl's globbing syntax (an IPv6 host would fail, {a,b} would
  // send two requests); --globoff makes curl take the URL as it stands.
  if (/[[\]{}]/.test(spec.url)) options.push({ name: "--globoff" });
  options.push(...methodOptions(spec.method, spec.body));
  for (const header of spec.headers) {
    options.push({ name: "-H", argument: header.value === "" ? `${header.name};` : `${header.name}: ${header.value}` });
  }
  options.push(...bodyOptions(spec.body));
  if (spec.followRedirects) {
    options.push({ name: "-L" });
    if (spec.maxRedirects !== CURL_DEFAULT_MAX_REDIRECTS) options.push({ name: "--max-redirs", argument: String(spec.maxRedirects) });
  }
  if (!spec.verifySsl) options.push({ name: "-k" });
  if (spec.timeoutMs > 0) options.push({ name: "--max-time", argument: String(spec.timeoutMs / 1000) });

  const lines = [`curl ${shellQuote(spec.url)}`];
  for (const option of options) {
    lines.push(`  ${option.name}${option.argument === undefined ? "" : ` ${shellQuote(option.argument)}`}`);
  }
  return lines.join(" \\\n");
}
