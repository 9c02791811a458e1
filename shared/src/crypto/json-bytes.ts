const encoder = new TextEncoder();
const strictDecoder = new TextDecoder("utf-8", { fatal: true });

/** The compact JSON text of a value. */
export function jsonText(value: unknown): string {
  const text = JSON.stringify(value);
  // undefined, functions and symbols have no JSON text; sealing them would store something unreadable.
  if (text === undefined) throw new TypeError("Value cannot be written as JSON");
  return text;
}

/** UTF-8 of the compact JSON text of a value. */
export function jsonToBytes(value: unknown): Uint8Array {
  return encoder.encode(jsonText(value));
}

/** Parses UTF-8 JSON text; malformed UTF-8 throws instead of being replaced. */
export function bytesToJson(bytes: Uint8Array): unknown {
  return JSON.parse(strictDecoder.decode(bytes));
}

export function utf8(text: string): Uint8Array {
  return encoder.encode(text);
}

/**
 * A buffer that text is written into as UTF-8 for the length of one call, for bytes that are only read
 * during it. Sealing row after row, a new byte array for every text costs more than sealing a small
 * row. The bytes are zeroed when the call returns; a nested call, or a text too long for the buffer,
 * gets an array of its own.
 */
export class Utf8Scratch {
  private readonly buffer: Uint8Array;
  private busy = false;

  constructor(bytes = 16_384) {
    this.buffer = new Uint8Array(bytes);
  }

  with<T>(text: string, use: (bytes: Uint8Array) => T): T {
    // At most three bytes per UTF-16 code unit.
    if (this.busy || text.length * 3 > this.buffer.length) return use(encoder.encode(text));
    this.busy = true;
    const { written } = encoder.encodeInto(text, this.buffer);
    try {
      return use(this.buffer.subarray(0, written));
    } finally {
      this.buffer.fill(0, 0, written);
      this.busy = false;
    }
  }
}
