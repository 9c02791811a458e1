import { cryptoInstalled, initCrypto } from "@velorn/shared";

let loading: Promise<void> | undefined;

/**
 * Answers once the cryptographic library is installed in the crypto layer, loading it on the first
 * call. It is the largest part of the page's code and no first screen needs it, so the page starts
 * loading it beside that screen, and the work that needs keys (restoring or finishing a sign-in,
 * which opens the device's key) waits here first. A failure reaches every waiter with its cause, and
 * the next wait loads again.
 */
export function cryptoReady(): Promise<void> {
  if (cryptoInstalled()) return Promise.resolve();
  loading ??= loadCrypto().catch((cause: unknown) => {
    loading = undefined;
    throw new Error(`The encryption library couldn't be loaded: ${cause instanceof Error ? cause.message : String(cause)}`);
  });
  return loading;
}

async function loadCrypto(): Promise<void> {
  const { default: sodium } = await import("libsodium-wrappers");
  await sodium.ready;
  initCrypto(sodium);
}
