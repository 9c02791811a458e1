import type sodium from "libsodium-wrappers-sumo";

export type CryptoLib = typeof sodium;

let installed: CryptoLib | undefined;

/** Installs the library once it is ready; every crypto call goes through `cryptoLib` afterwards. */
export function initCrypto(lib: CryptoLib): void {
  installed = lib;
}

export function cryptoLib(): CryptoLib {
  if (!installed) throw new Error("initCrypto(sodium) has not been called");
  return installed;
}
