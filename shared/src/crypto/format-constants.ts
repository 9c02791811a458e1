// Every stored and synced ciphertext is bound to these texts. Changing any of them makes all existing
// envelopes, key wraps, Recovery Keys and export files unreadable, so they are fixed for good.

/** First field of every additional-data text. */
export const AAD_PREFIX = "vn1";

/** Additional data of every passphrase-sealed export file. */
export const EXPORT_AAD = `${AAD_PREFIX}|export`;

/** Context of the Recovery Key subkey derivation; the library requires exactly 8 characters. */
export const RECOVERY_KDF_CONTEXT = "vnrecovr";
