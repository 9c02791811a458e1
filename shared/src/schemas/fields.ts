import { z } from "zod";
import { ENTITY_ID_PATTERN } from "../ids/entity-id";

/** UUID version 7, RFC 9562 variant, lower-case canonical text. */
export const EntityId = z.string().regex(ENTITY_ID_PATTERN, "Invalid id");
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

export const ITEM_NAME_MAX = 200;
export const ItemName = z.string().trim().check(utf16Length({ min: 1, max: ITEM_NAME_MAX }));

/** The name of a duplicate: " Copy" appended, cut to the bound of a name so that the copy stays readable. */
export function copyName(name: string): string {
  return `${name} Copy`.slice(0, ITEM_NAME_MAX).trimEnd();
}

export const RawLanguage = z.enum(["json", "text", "xml", "html", "javascript"]);
export type RawLanguage = z.infer<typeof RawLanguage>;

/** Bound of the authentication texts and of item descriptions. */
export const AUTH_TEXT_MAX = 10_000;

export interface TextBounds {
  min?: number;
  max?: number;
  /** Wording that forms show in place of the library's. */
  tooShort?: string;
  tooLong?: string;
}

/**
 * A length check counted in UTF-16 code units, as editors, text fields and the server count text. The
 * library's own length checks count code points, so a text of emoji would pass at twice its bound.
 * Like those checks it lets later checks run, so the first issue stays the first rule broken.
 */
export function utf16Length({ min, max, tooShort, tooLong }: TextBounds): z.core.$ZodCheck<string> {
  return z.check<string>((payload) => {
    const input = payload.value;
    const common = { origin: "string", inclusive: true, input, continue: true } as const;
    if (min !== undefined && input.length < min) {
      payload.issues.push({ ...common, code: "too_small", minimum: min, ...(tooShort && { message: tooShort }) });
    }
    if (max !== undefined && input.length > max) {
      payload.issues.push({ ...common, code: "too_big", maximum: max, ...(tooLong && { message: tooLong }) });
    }
  });
}

/** Text of `min` to `max` UTF-16 code units. */
export function boundedText(bounds: TextBounds) {
  return z.string().check(utf16Length(bounds));
}

/** Text of at most `max` UTF-16 code units that is empty when absent. */
export function textField(max: number) {
  return boundedText({ max }).default("");
}

/** A list that is empty when absent; each parse gets its own array. */
export function listField<T extends z.ZodType>(row: T) {
  return z.array(row).default(() => []);
}
