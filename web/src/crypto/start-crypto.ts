import sodium from "libsodium-wrappers";
import { initCrypto } from "@velorn/shared";

/** Waits until the cryptographic library has loaded and hands it to the crypto layer. */
export async function startCrypto(): Promise<void> {
  await sodium.ready;
  initCrypto(sodium);
}
