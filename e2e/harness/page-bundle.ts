// Runs front-end modules inside the real application window, for features that no screen reaches
// yet: the module is bundled from the front end's own sources and evaluated in the page, where it
// talks to the real host through the same injected bridge as the application.
import { build, type Plugin } from "esbuild";
import path from "node:path";
import { apiBaseUrlDefine } from "../../web/config/api-origin.ts";
import type { RunningApp } from "./app.ts";

export interface BundleOptions {
  /** Libraries in their production form, as the application's own build ships them (for timings). */
  production?: boolean;
}

/**
 * `replace` maps a front-end module (its path without extension) to the module the bundle uses in
 * its place: for parts the application's own build makes, such as its workers.
 */
export async function bundleForPage(entry: string, replace: Record<string, string> = {}, options: BundleOptions = {}): Promise<string> {
  const substitutes: Plugin = {
    name: "substitutes",
    setup(builder) {
      builder.onResolve({ filter: /^\./ }, (args) => {
        const target = replace[path.resolve(args.resolveDir, args.path)];
        return target ? { path: target } : undefined;
      });
    },
  };
  const result = await build({
    entryPoints: [entry],
    plugins: [substitutes],
    // The compiled-in settings of the application's own build.
    define: { ...apiBaseUrlDefine(), ...(options.production ? { "process.env.NODE_ENV": '"production"' } : {}) },
    bundle: true,
    write: false,
    format: "iife",
    platform: "browser",
    target: "es2022",
    logLevel: "silent",
    // The application's stylesheet is already in the page; components bring their imports along.
    loader: { ".css": "empty" },
    jsx: "automatic",
  });
  const [output] = result.outputFiles;
  if (!output) throw new Error(`bundling ${entry} produced nothing`);
  return output.text;
}

/** Evaluates a bundle in the app's page; its globals stay until the page reloads. */
export async function runInPage(app: RunningApp, bundle: string): Promise<void> {
  await app.session.execute(bundle);
}
