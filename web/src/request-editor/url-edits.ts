import { paramsFromUrl, syncPathVariables, urlWithParams, type KeyValueRow, type RequestPayload } from "@velorn/shared";

/** A typed or pasted URL, with line breaks dropped and the params and path variables read from it. */
export function withUrl(request: RequestPayload, typed: string): RequestPayload {
  const url = typed.replace(/[\r\n]/g, "");
  return {
    ...request,
    url,
    params: paramsFromUrl(url, request.params),
    pathVariables: syncPathVariables(url, request.pathVariables),
  };
}

/** Edited query params, with the URL's query rewritten from them in the same step. */
export function withParams(request: RequestPayload, params: KeyValueRow[]): RequestPayload {
  return { ...request, params, url: urlWithParams(request.url, params) };
}
