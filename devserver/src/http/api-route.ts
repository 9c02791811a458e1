import type { z } from "zod";
import type { Caller } from "../auth/access";
import { authenticate } from "../auth/access";
import type { ServerContext } from "../context";
import { ApiFailure, badRequest, forbidden } from "./api-error";
import { readJsonBody } from "./body";
import { sendJson, sendNoContent } from "./reply";
import type { HttpMethod, RouteRequest, Router } from "./router";

const DEFAULT_BODY_LIMIT = 1024 * 1024;

export interface ApiInput<Body, Query> {
  body: Body;
  query: Query;
  params: Record<string, string>;
  request: RouteRequest;
}

interface ApiRouteBase<Body, Query, Reply> {
  /** Request body schema; without one the body is ignored. */
  body?: z.ZodType<Body>;
  /** Schema of the query keys, read as a record of texts. */
  query?: z.ZodType<Query>;
  /** Reply schema; without one a success is 204 with no body. */
  reply?: z.ZodType<Reply>;
  bodyLimit?: number;
  /** Turns a body that fails its schema into another failure than the usual `VALIDATION_ERROR`. */
  invalidBody?: () => ApiFailure;
}

export interface OpenRoute<Body, Query, Reply> extends ApiRouteBase<Body, Query, Reply> {
  open: true;
  handle(input: ApiInput<Body, Query>): Promise<Reply | void> | Reply | void;
}

export interface AuthedRoute<Body, Query, Reply> extends ApiRouteBase<Body, Query, Reply> {
  open?: false;
  /**
   * Whether the browser session of a hand-off may call this route. That session exists only to add a passkey
   * in the system browser; every other route refuses it.
   */
  handoffSession?: true;
  handle(input: ApiInput<Body, Query> & { caller: Caller }): Promise<Reply | void> | Reply | void;
}

export type ApiRoute<Body, Query, Reply> = OpenRoute<Body, Query, Reply> | AuthedRoute<Body, Query, Reply>;

/** The first issue of a failed parse as a user-readable failure, every issue in `details`. */
export function validationFailure(error: z.ZodError): ApiFailure {
  const issues = error.issues.map((issue) => ({ path: issue.path.join("."), message: issue.message }));
  return badRequest("VALIDATION_ERROR", issues[0]?.message ?? "The request is not valid.", { issues });
}

/**
 * Registers JSON API routes: authentication, body and query validation against the shared schemas, and
 * validation of every reply before it leaves, so that the server can never answer outside the contract.
 */
export class ApiRegistrar {
  constructor(
    private readonly router: Router,
    private readonly ctx: ServerContext,
  ) {}

  route<Body = undefined, Query = undefined, Reply = undefined>(
    method: HttpMethod,
    path: string,
    definition: ApiRoute<Body, Query, Reply>,
  ): void {
    this.router.add(method, path, async (request) => {
      const caller = definition.open ? null : authenticate(this.ctx, request.req);
      if (caller && caller.session.web === 1 && !(definition as AuthedRoute<Body, Query, Reply>).handoffSession) {
        throw forbidden("This sign-in from the browser can only add a passkey.", { reason: "handoff_session" });
      }
      const body = await this.parseBody(definition, request);
      const query = this.parseQuery(definition, request.url);
      const input = { body, query, params: request.params, request };
      const result = definition.open ? await definition.handle(input) : await definition.handle({ ...input, caller: caller! });
      if (!definition.reply) {
        sendNoContent(request.res);
        return;
      }
      const checked = definition.reply.safeParse(result);
      if (!checked.success) {
        console.error(`Reply of ${method} ${path} breaks its schema:`, checked.error.issues);
        throw new ApiFailure(500, "INTERNAL_ERROR", "Something went wrong on the server.");
      }
      sendJson(request.res, 200, result);
    });
  }

  private async parseBody<Body>(definition: ApiRouteBase<Body, unknown, unknown>, request: RouteRequest): Promise<Body> {
    if (!definition.body) return undefined as Body;
    const raw = await readJsonBody(request.req, definition.bodyLimit ?? DEFAULT_BODY_LIMIT);
    const parsed = definition.body.safeParse(raw ?? {});
    if (!parsed.success) throw definition.invalidBody ? definition.invalidBody() : validationFailure(parsed.error);
    return parsed.data;
  }

  private parseQuery<Query>(definition: ApiRouteBase<unknown, Query, unknown>, url: URL): Query {
    if (!definition.query) return undefined as Query;
    const parsed = definition.query.safeParse(Object.fromEntries(url.searchParams));
    if (!parsed.success) throw validationFailure(parsed.error);
    return parsed.data;
  }
}
