import { z } from "zod";

/** UUID version 7, RFC 9562 variant, lower-case canonical text. */
export const EntityId = z
  .string()
  .regex(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/, "Invalid id");
export type EntityId = z.infer<typeof EntityId>;

/** Date and time with seconds and a `Z` or ±HH:MM offset; the calendar date must exist. */
export const IsoDateTime = z.iso.datetime({ offset: true });
export type IsoDateTime = z.infer<typeof IsoDateTime>;

export const ITEM_TYPES = ["collection", "folder", "request", "example", "environment"] as const;
export const ItemType = z.enum(ITEM_TYPES);
export type ItemType = z.infer<typeof ItemType>;

/** In the order the method selects list them. */
export const HTTP_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"] as const;
export const HttpMethod = z.enum(HTTP_METHODS);
export type HttpMethod = z.infer<typeof HttpMethod>;

/** Required of every key the client uploads; keys read from the server are taken as they come. */
export const SortKey = z.string().regex(/^[0-9A-Za-z]{1,64}$/, "Invalid sort key");

export const ItemName = z.string().trim().min(1).max(200);

export const RawLanguage = z.enum(["json", "text", "xml", "html", "javascript"]);
export type RawLanguage = z.infer<typeof RawLanguage>;

/** Bound of the authentication texts and of item descriptions. */
export const AUTH_TEXT_MAX = 10_000;

/** Text of at most `max` UTF-16 code units that is empty when absent. */
export function textField(max: number) {
  return z.string().max(max).default("");
}

/** A list that is empty when absent; each parse gets its own array. */
export function listField<T extends z.ZodType>(row: T) {
  return z.array(row).default(() => []);
}
