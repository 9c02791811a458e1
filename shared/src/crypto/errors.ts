import { ENVELOPE_DATA_MAX } from "./envelope-limits";

// Grouped in threes by hand: this text is made as the page starts, and a number format would load the
// locale's formatter into the page for one number.
const ENVELOPE_DATA_MAX_TEXT = String(ENVELOPE_DATA_MAX).replace(/\B(?=(\d{3})+$)/g, ",");

export const PAYLOAD_TOO_LARGE_MESSAGE = `This item is too large to save: encrypted, it would exceed ${ENVELOPE_DATA_MAX_TEXT} characters.`;

export class EnvelopeDecodeError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "EnvelopeDecodeError";
  }
}

/**
 * The envelope's tag does not verify under the key and additional data it was opened with: another
 * key, altered bytes, or an envelope made for another place or state than the one it is opened as.
 */
export class EnvelopeAuthenticationError extends EnvelopeDecodeError {
  constructor() {
    super("This item can’t be decrypted");
    this.name = "EnvelopeAuthenticationError";
  }
}

export class MissingWorkspaceKeyError extends EnvelopeDecodeError {
  constructor(workspaceId: string, keyVersion?: number) {
    super(
      keyVersion === undefined
        ? `No key for workspace ${workspaceId}`
        : `No key v${keyVersion} for workspace ${workspaceId}`,
    );
    this.name = "MissingWorkspaceKeyError";
  }
}

export class WrongPassphraseError extends Error {
  constructor() {
    super("That passphrase is incorrect.");
    this.name = "WrongPassphraseError";
  }
}

export class InvalidRecoveryKeyError extends Error {
  constructor() {
    super("This Recovery Key is not valid.");
    this.name = "InvalidRecoveryKeyError";
  }
}

export class KeyMaterialError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "KeyMaterialError";
  }
}

/**
 * A payload whose sealed form would be longer than a server reply may carry: the server would store
 * it, but no reply holding it could be read back.
 */
export class PayloadTooLargeError extends Error {
  constructor() {
    super(PAYLOAD_TOO_LARGE_MESSAGE);
    this.name = "PayloadTooLargeError";
  }
}
