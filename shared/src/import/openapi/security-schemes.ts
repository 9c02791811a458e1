// Security schemes of a document as request authentication, with the variables they refer to.
import type { VariableRow } from "../../schemas/rows";
import { asText, isJsonObject, makeVariable } from "../convert";
import type { RefResolver } from "./ref-resolver";

export interface ConvertedScheme {
  /** The auth record, or null when the scheme has no counterpart. */
  auth: Record<string, unknown> | null;
  variables: VariableRow[];
}

const NONE: ConvertedScheme = { auth: null, variables: [] };
const variable = (key: string, secret = false) => makeVariable(key, "", { secret });

const OAUTH_FLOWS = [
  ["authorizationCode", "authorization_code"],
  ["clientCredentials", "client_credentials"],
  ["password", "password"],
  ["implicit", "authorization_code"],
] as const;

function convert(name: string, scheme: Record<string, unknown>, warn: (text: string) => void): ConvertedScheme {
  const type = asText(scheme.type);
  const httpScheme = asText(scheme.scheme).toLowerCase();
  if (type === "http" && httpScheme === "bearer") {
    return { auth: { type: "bearer", token: "{{bearerToken}}" }, variables: [variable("bearerToken", true)] };
  }
  if (type === "http" && (httpScheme === "basic" || httpScheme === "digest")) {
    const credentials = { username: "{{username}}", password: "{{password}}" };
    const auth = httpScheme === "basic" ? { type: "basic", ...credentials } : { type: "digest", ...credentials, algorithm: "MD5", disableRetry: false };
    return { auth, variables: [variable("username"), variable("password", true)] };
  }
  if (type === "apiKey") {
    const where = asText(scheme.in);
    if (where === "header" || where === "query") {
      return { auth: { type: "apikey", key: asText(scheme.name), value: "{{apiKey}}", in: where }, variables: [variable("apiKey", true)] };
    }
    warn(`API keys sent in cookies aren't supported ("${name}").`);
    return NONE;
  }
  if (type === "oauth2") {
    const flows = isJsonObject(scheme.flows) ? scheme.flows : {};
    const present = OAUTH_FLOWS.find(([flow]) => isJsonObject(flows[flow]));
    if (!present) return NONE;
    const [flowName, grantType] = present;
    if (flowName === "implicit") warn("The OAuth 2.0 implicit flow was imported as authorization code.");
    const flow = flows[flowName] as Record<string, unknown>;
    const withSecret = grantType !== "authorization_code";
    return {
      auth: {
        type: "oauth2",
        grantType,
        authUrl: asText(flow.authorizationUrl),
        accessTokenUrl: asText(flow.tokenUrl),
        clientId: "{{clientId}}",
        clientSecret: withSecret ? "{{clientSecret}}" : "",
        scope: isJsonObject(flow.scopes) ? Object.keys(flow.scopes).join(" ") : "",
        clientAuthentication: "header",
        headerPrefix: "Bearer",
        addTokenTo: "header",
        autoRefresh: true,
      },
      variables: withSecret ? [variable("clientId"), variable("clientSecret", true)] : [variable("clientId")],
    };
  }
  warn(`Security scheme "${name}" (${type || "unknown"}) isn't supported.`);
  return NONE;
}

/** Converts each named scheme once per import, so its warnings are raised once. */
export class SecuritySchemes {
  private readonly converted = new Map<string, ConvertedScheme>();

  constructor(
    private readonly schemes: Record<string, unknown>,
    private readonly resolver: RefResolver,
    private readonly warn: (text: string) => void,
  ) {}

  firstName(): string | undefined {
    return Object.keys(this.schemes)[0];
  }

  get(name: string): ConvertedScheme {
    let result = this.converted.get(name);
    if (result === undefined) {
      result = Object.hasOwn(this.schemes, name) ? convert(name, this.resolver.obj(this.schemes[name]), this.warn) : NONE;
      this.converted.set(name, result);
    }
    return result;
  }
}

/** The first key of the first requirement object that has one; undefined when there is none. */
export function requirementName(security: unknown): string | undefined {
  if (!Array.isArray(security)) return undefined;
  for (const requirement of security) {
    if (isJsonObject(requirement)) {
      const first = Object.keys(requirement)[0];
      if (first !== undefined) return first;
    }
  }
  return undefined;
}
