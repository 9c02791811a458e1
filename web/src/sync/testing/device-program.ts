import { build } from "esbuild";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

/** A device program prepared as one script, and how to remove it. */
export interface DeviceProgram {
  script: string;
  remove(): void;
}

/**
 * The convergence device built once into a single script with everything but the native SQLite
 * binding inside it. Every device process of a run, and every restart after a kill, then starts from
 * that script instead of loading and translating the TypeScript of the whole engine file by file
 * again, which takes most of a device's start. The project's own modules keep their own place: what
 * they find beside themselves (the local database's migrations) they find as from the source.
 */
export async function prepareDeviceProgram(): Promise<DeviceProgram> {
  const dir = mkdtempSync(path.join(tmpdir(), "velorn-device-program-"));
  const script = path.join(dir, "convergence-device.mjs");
  const native = createRequire(import.meta.url).resolve("better-sqlite3");
  await build({
    entryPoints: [path.resolve(import.meta.dirname, "convergence-device.ts")],
    outfile: script,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    logLevel: "warning",
    // Bundled modules written for CommonJS still call require.
    banner: { js: "import { createRequire as __deviceRequire } from 'node:module'; const require = __deviceRequire(import.meta.url);" },
    plugins: [
      {
        name: "native-binding-in-place",
        setup(builder) {
          builder.onResolve({ filter: /^better-sqlite3$/ }, () => ({ path: native, external: true }));
        },
      },
      {
        name: "own-place",
        setup(builder) {
          builder.onLoad({ filter: /\.ts$/ }, (args) => {
            if (args.path.includes(`${path.sep}node_modules${path.sep}`)) return undefined;
            const contents = readFileSync(args.path, "utf8")
              .replaceAll("import.meta.dirname", JSON.stringify(path.dirname(args.path)))
              .replaceAll("import.meta.url", JSON.stringify(pathToFileURL(args.path).href));
            return { contents, loader: "ts" };
          });
        },
      },
    ],
  });
  return { script, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
