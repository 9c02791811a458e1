import path from "node:path";
import { launchApp } from "../../e2e/harness/app.ts";
import { bundleForPage, runInPage } from "../../e2e/harness/page-bundle.ts";
import { restartPage } from "../../e2e/harness/page-actions.ts";
const bundle = await bundleForPage(path.resolve(import.meta.dirname, "exp-page.tsx"), {}, { production: true });
const app = await launchApp();
try {
  await restartPage(app);
  await runInPage(app, bundle);
  console.log(await app.session.executeAsync("const done = arguments[arguments.length - 1]; window.exp().then(done, (e) => done(String(e)));"));
} finally { await app.close(); }
