import { entropyToMnemonic, mnemonicToEntropy, validateMnemonic } from "@scure/bip39";
import { wordlist } from "@scure/bip39/wordlists/english.js";

const RECOVERY_WORD_COUNT = 24;
const knownWords = new Set(wordlist);

/** Words as the user typed or pasted them: any case, any white space between them. */
export function splitRecoveryWords(input: string | readonly string[]): string[] {
  const text = typeof input === "string" ? input : input.join(" ");
  return text
    .trim()
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word.length > 0);
}

export function isRecoveryWord(word: string): boolean {
  return knownWords.has(word.trim().toLowerCase());
}

export function isValidRecoveryKey(input: string | readonly string[]): boolean {
  const words = splitRecoveryWords(input);
  return words.length === RECOVERY_WORD_COUNT && validateMnemonic(words.join(" "), wordlist);
}

/** The 32-byte secret that the words spell. The words must have passed `isValidRecoveryKey`. */
export function recoverySecretFromWords(input: string | readonly string[]): Uint8Array {
  return mnemonicToEntropy(splitRecoveryWords(input).join(" "), wordlist);
}

/** The 24 words that spell a 32-byte secret; the secret itself is the key, no seed is derived. */
export function recoveryWordsOf(secret: Uint8Array): string[] {
  return entropyToMnemonic(secret, wordlist).split(" ");
}
