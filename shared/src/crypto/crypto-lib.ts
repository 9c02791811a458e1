import type standard from "libsodium-wrappers";
import type sumo from "libsodium-wrappers-sumo";

/**
 * What the library's standard build and its full build both offer. The page loads only the standard
 * one, so its start-up parses no more than it uses.
 */
export type CryptoLib = Pick<typeof standard, keyof typeof standard & keyof typeof sumo>;
/** The full build, which adds passphrase hashing; only the key-operations worker loads it. */
export type PassphraseCryptoLib = typeof sumo;

let installed: CryptoLib | undefined;

/** Installs the library once it is ready; every crypto call goes through `cryptoLib` afterwards. */
export function initCrypto(lib: CryptoLib): void {
  installed = lib;
}

/** Whether the library has been installed, so that work that needs it can wait for it instead. */
export function cryptoInstalled(): boolean {
  return installed !== undefined;
}

export function cryptoLib(): CryptoLib {
  if (!installed) throw new Error("initCrypto(sodium) has not been called");
  return installed;
}

/** The installed library, when it is the full build: passphrase hashing is not in the standard one. */
export function passphraseCryptoLib(): PassphraseCryptoLib {
  const lib = cryptoLib() as Partial<PassphraseCryptoLib>;
  if (typeof lib.crypto_pwhash !== "function") throw new Error("Passphrase hashing runs in the key-operations worker, whose library has it");
  return lib as PassphraseCryptoLib;
}
