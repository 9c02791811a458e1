import { cryptoInstalled, initCrypto } from "@velorn/shared";
import { loadOnce } from "../platform/load-once";

/**
 * Answers once the cryptographic library is installed in the crypto layer, loading it on the first
 * call. It is the largest part of the page's code and no first screen needs it: a page waiting on
 * the sign-in screen never holds it. The work that needs keys (restoring or finishing a sign-in,
 * which opens the device's key) waits here first. A failure reaches every waiter with its cause, and
 * the next wait loads again.
 */
export function cryptoReady(): Promise<void> {
  return cryptoInstalled() ? Promise.resolve() : loadCrypto();
}

const loadCrypto = loadOnce(async () => {
  try {
    const { default: sodium } = await import("libsodium-wrappers");
    await sodium.ready;
    initCrypto(sodium);
  } catch (cause) {
    throw new Error(`The encryption library couldn't be loaded: ${cause instanceof Error ? cause.message : String(cause)}`);
  }
});

/**
 * Starts loading the library for work that will need it after a wait of its own (a sign-in's
 * request), so that the two overlap; a failure is heard by whoever waits for the library.
 */
export function startLoadingCrypto(): void {
  cryptoReady().catch(() => undefined);
}
