/** Longest `data` text accepted in a server reply: about 2.1 MB of ciphertext. */
export const ENVELOPE_DATA_MAX = 2_800_000;
