// Runs front-end modules inside the real application window, for features that no screen reaches
// yet: the module is bundled from the front end's own sources and evaluated in the page, where it
// talks to the real host through the same injected bridge as the application.
import { build, type Plugin } from "esbuild";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { apiBaseUrlDefine } from "../../web/config/api-origin.ts";
import type { RunningApp } from "./app.ts";

export interface BundleOptions {
  /** Libraries in their production form, as the application's own build ships them (for timings). */
  production?: boolean;
}

/**
 * For a bundle that reaches the send pipeline: its script engine is made by the application's own
 * build alone, so the runner built from it for the end-to-end tests stands in.
 */
export const BUILT_SCRIPT_RUNNER: Readonly<Record<string, string>> = {
  [path.resolve(import.meta.dirname, "../../web/src/scripting/script-runner")]: path.resolve(import.meta.dirname, "built-script-runner.ts"),
};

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
    // The application's stylesheets come from the page (see `loadAppStylesheets`), not the bundle.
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

/**
 * The value of a script expression in the app's page, awaited there (a bundle's call that returns a
 * promise); a rejection in the page is thrown here with its message.
 */
export async function valueInPage<T>(app: RunningApp, script: string, args: unknown[] = []): Promise<T> {
  const outcome = await app.session.executeAsync<{ value: T } | { error: string }>(
    `const done = arguments[arguments.length - 1]; Promise.resolve().then(() => ${script}).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    args,
  );
  if ("error" in outcome) throw new Error(outcome.error);
  return outcome.value;
}

/** The built front end that `make host` embeds in the host. */
const WEB_DIST = path.resolve(import.meta.dirname, "../../web/dist");

/**
 * Puts every stylesheet the app ships into its page. A screen loads its stylesheet with its code
 * when it is first opened, so a bundle that draws a later screen's parts (the workbench's tree and
 * editors) on the first screen would draw them without their styles: unsized, unscrolled and laid
 * out as nothing the user sees. Resolves once each stylesheet is applied.
 */
export async function loadAppStylesheets(app: RunningApp): Promise<void> {
  const names = (await readdir(path.join(WEB_DIST, "assets"))).filter((name) => name.endsWith(".css")).sort();
  const missing = await app.session.executeAsync<string[]>(
    `const [names, done] = arguments;
     const present = new Set([...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => new URL(link.href).pathname));
     const added = names.map((name) => "/assets/" + name).filter((href) => !present.has(href)).map((href) => new Promise((resolve) => {
       const link = document.createElement("link");
       link.rel = "stylesheet";
       link.href = href;
       link.onload = () => resolve(null);
       link.onerror = () => resolve(href);
       document.head.append(link);
     }));
     Promise.all(added).then((results) => done(results.filter((href) => href !== null)));`,
    [names],
  );
  if (missing.length > 0) throw new Error(`the host does not serve ${missing.join(", ")}: build it again from this front end (make host)`);
}
