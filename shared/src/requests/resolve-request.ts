// Which fields of a request and its auth have their variable references resolved before a build.
import type { RequestPayload } from "../schemas/payloads";
import type { RequestAuth } from "../schemas/request-auth";

export type BuildableRequest = Pick<
  RequestPayload,
  "method" | "url" | "params" | "pathVariables" | "headers" | "body" | "auth" | "settings"
>;

export type Resolve = (text: string) => string;

/** The auth with the fields that may hold references resolved; everything else as stored. */
export function resolveAuth(auth: RequestAuth, resolve: Resolve): RequestAuth {
  switch (auth.type) {
    case "bearer":
      return { ...auth, token: resolve(auth.token) };
    case "basic":
      return { ...auth, username: resolve(auth.username), password: resolve(auth.password) };
    case "apikey":
      return { ...auth, key: resolve(auth.key), value: resolve(auth.value) };
    case "digest":
      return {
        ...auth,
        username: resolve(auth.username),
        password: resolve(auth.password),
        realm: resolve(auth.realm),
        nonce: resolve(auth.nonce),
        qop: resolve(auth.qop),
        nc: resolve(auth.nc),
        cnonce: resolve(auth.cnonce),
        opaque: resolve(auth.opaque),
      };
    case "oauth2":
      return { ...auth, headerPrefix: resolve(auth.headerPrefix) };
    default:
      return auth;
  }
}

/** The request with every field that may hold references resolved; form-data content types stay. */
export function resolveRequest(request: BuildableRequest, resolve: Resolve): BuildableRequest {
  const enabledPair = <T extends { enabled: boolean; key: string; value: string }>(row: T): T =>
    row.enabled ? { ...row, key: resolve(row.key), value: resolve(row.value) } : row;
  const { body } = request;
  return {
    ...request,
    url: resolve(request.url),
    params: request.params.map(enabledPair),
    headers: request.headers.map(enabledPair),
    pathVariables: request.pathVariables.map((row) => ({ ...row, value: resolve(row.value) })),
    body: {
      ...body,
      raw: resolve(body.raw),
      urlencoded: body.urlencoded.map(enabledPair),
      formdata: body.formdata.map((row) => {
        const resolved = enabledPair(row);
        return resolved.filePath === null ? resolved : { ...resolved, filePath: resolve(resolved.filePath) };
      }),
      binary: { filePath: body.binary.filePath === null ? null : resolve(body.binary.filePath) },
    },
  };
}
