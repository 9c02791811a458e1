import type { CryptoLib, PassphraseCryptoLib } from "../crypto-lib";

export interface LibraryCall {
  name: string;
  args: unknown[];
  result: unknown;
}

/**
 * The real library with every call of the named functions recorded, arguments and results as handed
 * over, so a test can look at those very buffers once the code under test is done with them.
 */
export function watchedCrypto<Lib extends CryptoLib>(lib: Lib, names: readonly (keyof Lib)[]): { lib: Lib; calls: LibraryCall[] } {
  const calls: LibraryCall[] = [];
  const watched = new Proxy(lib, {
    get(target, property, receiver) {
      const value = Reflect.get(target, property, receiver);
      if (typeof value !== "function" || !names.includes(property as keyof Lib)) return value;
      return (...args: unknown[]) => {
        const result = value.apply(target, args);
        calls.push({ name: String(property), args, result });
        return result;
      };
    },
  });
  return { lib: watched, calls };
}

export function callsOf(calls: readonly LibraryCall[], name: keyof PassphraseCryptoLib): LibraryCall[] {
  return calls.filter((call) => call.name === name);
}

