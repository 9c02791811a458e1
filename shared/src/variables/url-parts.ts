// A URL's query and path variables, kept in step with the editor's rows.
import { newEntityId } from "../ids/uuid";
import type { KeyValueRow } from "../schemas/rows";
import { percentEncodeComponent } from "./percent-encoding";

export interface UrlParts {
  base: string;
  query: string | null;
  fragment: string | null;
}

export function splitUrl(url: string): UrlParts {
  const hash = url.indexOf("#");
  const beforeFragment = hash === -1 ? url : url.slice(0, hash);
  const fragment = hash === -1 ? null : url.slice(hash + 1);
  const question = beforeFragment.indexOf("?");
  if (question === -1) return { base: beforeFragment, query: null, fragment };
  return { base: beforeFragment.slice(0, question), query: beforeFragment.slice(question + 1), fragment };
}

/** `scheme://`, as far as the URL helpers recognise a scheme. */
export const SCHEME_PREFIX = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/** Where the part after the authority begins: the first `/`, `?` or `#` after any scheme, or -1. */
export function afterAuthorityIndex(url: string): number {
  const start = SCHEME_PREFIX.exec(url)?.[0].length ?? 0;
  const found = url.slice(start).search(/[/?#]/);
  return found === -1 ? -1 : start + found;
}

interface PathSplit {
  head: string;
  path: string;
  tail: string;
}

/** Head (scheme and authority), path and tail (query and fragment); null when the URL has no path. */
function splitPath(url: string): PathSplit | null {
  const start = afterAuthorityIndex(url);
  if (start === -1 || url[start] !== "/") return null;
  const rest = url.slice(start);
  const end = rest.search(/[?#]/);
  const path = end === -1 ? rest : rest.slice(0, end);
  return { head: url.slice(0, start), path, tail: url.slice(start + path.length) };
}

const PATH_VARIABLE = /^:([A-Za-z0-9_]+)/;

export function pathVariableNames(url: string): string[] {
  const split = splitPath(url);
  if (!split) return [];
  const names = new Set<string>();
  for (const segment of split.path.split("/")) {
    const name = PATH_VARIABLE.exec(segment)?.[1];
    if (name) names.add(name);
  }
  return [...names];
}

const newRow = (key: string, value = ""): KeyValueRow => ({ id: newEntityId(), key, value, description: "", enabled: true });

/** The last row of each key. */
function lastRowByKey<T extends { key: string }>(rows: readonly T[]): Map<string, T> {
  return new Map(rows.map((row) => [row.key, row]));
}

/** One row per path variable of `url`, in order: the existing one of that name, else a new one. */
export function syncPathVariables(url: string, rows: readonly KeyValueRow[]): KeyValueRow[] {
  const byKey = lastRowByKey(rows);
  return pathVariableNames(url).map((name) => byKey.get(name) ?? newRow(name));
}

/** Puts each row's value (enabled or not) in place of its `:name` segment; head and tail stay. */
export function fillPathVariables(url: string, rows: readonly Pick<KeyValueRow, "key" | "value">[], encode: boolean): string {
  const split = splitPath(url);
  if (!split) return url;
  const byKey = lastRowByKey(rows);
  const path = split.path
    .split("/")
    .map((segment) => {
      const name = PATH_VARIABLE.exec(segment)?.[1];
      const row = name === undefined ? undefined : byKey.get(name);
      if (!row) return segment;
      const value = encode ? percentEncodeComponent(row.value) : row.value;
      return value + segment.slice(1 + name!.length);
    })
    .join("/");
  return split.head + path + split.tail;
}

/** The parameter rows after the URL was edited: enabled rows from its query, then the disabled rows as they were. */
export function paramsFromUrl(url: string, rows: readonly KeyValueRow[]): KeyValueRow[] {
  const { query } = splitUrl(url);
  const pieces = query === null ? [] : query.split("&").filter((piece) => piece !== "");
  const enabled = rows.filter((row) => row.enabled);
  const fromQuery = pieces.map((piece, index): KeyValueRow => {
    const equals = piece.indexOf("=");
    const key = equals === -1 ? piece : piece.slice(0, equals);
    const value = equals === -1 ? "" : piece.slice(equals + 1);
    const previous = enabled[index];
    // The same row where nothing changed, so that a table drawing the rows leaves it alone.
    if (previous?.key === key && previous.value === value) return previous;
    return previous
      ? { id: previous.id, key, value, description: previous.description, enabled: true }
      : newRow(key, value);
  });
  return [...fromQuery, ...rows.filter((row) => !row.enabled)];
}

/** The URL after the parameter rows were edited: its query rewritten from the enabled rows. */
export function urlWithParams(url: string, rows: readonly KeyValueRow[]): string {
  const { base, fragment } = splitUrl(url);
  const pairs = rows
    .filter((row) => row.enabled && (row.key !== "" || row.value !== ""))
    .map((row) => (row.value === "" ? row.key : `${row.key}=${row.value}`));
  return base + (pairs.length > 0 ? `?${pairs.join("&")}` : "") + (fragment === null ? "" : `#${fragment}`);
}
