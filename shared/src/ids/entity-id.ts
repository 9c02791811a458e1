/** UUID version 7, RFC 9562 variant, lower-case canonical text. */
export const ENTITY_ID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** Whether the text is an id, checked without the schema library (the first screen does not load it). */
export const isEntityId = (text: string): boolean => ENTITY_ID_PATTERN.test(text);
