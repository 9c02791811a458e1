// Which authentication a request uses when it inherits from the folders and the collection above it.
import type { ItemType } from "../schemas/fields";
import type { RequestAuth } from "../schemas/request-auth";

export interface AuthAncestor {
  id: string;
  type: ItemType;
  name: string;
  /** The ancestor's auth from its draft or saved payload; null when it has no payload. */
  auth: RequestAuth | null;
}

export interface AuthSource {
  id: string;
  type: ItemType;
  name: string;
}

export interface InheritedAuth {
  auth: RequestAuth;
  source?: AuthSource;
}

/** `ancestors` nearest first: the folders, then the collection. */
export function resolveInheritedAuth(auth: RequestAuth, ancestors: readonly AuthAncestor[]): InheritedAuth {
  if (auth.type !== "inherit") return { auth };
  for (const ancestor of ancestors) {
    if (!ancestor.auth || ancestor.auth.type === "inherit") continue;
    return { auth: ancestor.auth, source: { id: ancestor.id, type: ancestor.type, name: ancestor.name } };
  }
  return { auth: { type: "none" } };
}
