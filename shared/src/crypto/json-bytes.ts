const encoder = new TextEncoder();
const strictDecoder = new TextDecoder("utf-8", { fatal: true });

/** UTF-8 of the compact JSON text of a value. */
export function jsonToBytes(value: unknown): Uint8Array {
  const text = JSON.stringify(value);
  // undefined, functions and symbols have no JSON text; sealing them would store something unreadable.
  if (text === undefined) throw new TypeError("Value cannot be written as JSON");
  return encoder.encode(text);
}

/** Parses UTF-8 JSON text; malformed UTF-8 throws instead of being replaced. */
export function bytesToJson(bytes: Uint8Array): unknown {
  return JSON.parse(strictDecoder.decode(bytes));
}

export function utf8(text: string): Uint8Array {
  return encoder.encode(text);
}
