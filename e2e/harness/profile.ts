// A user's profile for one run of the app: its own home, XDG directories, a folder for the files its
// save dialogs write, and a system browser that only records the pages it is asked to open.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

/** A profile of its own: directories for the web view's storage, saved files and the system browser. */
export function freshProfile() {
  const root = mkdtempSync(path.join(tmpdir(), "velorn-profile-"));
  const dirs = {
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  const saves = path.join(root, "saves");
  mkdirSync(saves);
  // The system browser, replaced by a recorder of the pages it is asked to open.
  const opened = path.join(root, "opened-urls.txt");
  const recorder = path.join(root, "record-url.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(path.join(dirs.XDG_DATA_HOME, "applications"));
  writeFileSync(
    path.join(dirs.XDG_DATA_HOME, "applications", "velorn-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    path.join(dirs.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=velorn-test-browser.desktop\nx-scheme-handler/https=velorn-test-browser.desktop\n",
  );
  return {
    env: { ...dirs, VELORN_AUTOMATION_SAVE_DIR: saves },
    saves,
    openedUrls: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

export type Profile = ReturnType<typeof freshProfile>;
