import sodium from "libsodium-wrappers-sumo";
import { initCrypto } from "../crypto-lib";

/** Installs the real library's full build, as the key-operations worker does before anything else runs. */
export async function readyCrypto(): Promise<typeof sodium> {
  await sodium.ready;
  initCrypto(sodium);
  return sodium;
}

export function hexToBytes(hex: string): Uint8Array {
  return Uint8Array.from(hex.match(/../g) ?? [], (pair) => Number.parseInt(pair, 16));
}

export function bytesToHex(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}
