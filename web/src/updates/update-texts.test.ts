import { describe, expect, it } from "vitest";
import type { AvailableUpdate } from "../platform/platform-bridge";
import { aboutStatusLine, downloadLine, formatMegabytes } from "./update-texts";
import type { UpdaterState } from "./updater-store";

describe("formatMegabytes", () => {
  it.each([
    { bytes: 0, text: "0.0 MB" },
    { bytes: 1_572_864, text: "1.5 MB" },
    { bytes: 12_582_912, text: "12.0 MB" },
    { bytes: 1_000_000, text: "1.0 MB" },
    { bytes: 104_857, text: "0.1 MB" },
  ])("$bytes bytes read $text", ({ bytes, text }) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });
});

describe("downloadLine", () => {
  it.each([
    { progress: null, line: "Downloading… The app restarts when it’s done." },
    { progress: { downloaded: 0, total: 12_582_912 }, line: "Downloading… The app restarts when it’s done." },
    { progress: { downloaded: 1_572_864, total: 12_582_912 }, line: "Downloading 1.5 MB of 12.0 MB The app restarts when it’s done." },
    { progress: { downloaded: 3_145_728, total: null }, line: "Downloading 3.0 MB The app restarts when it’s done." },
  ])("$progress reads $line", ({ progress, line }) => {
    expect(downloadLine(progress)).toBe(line);
  });
});

describe("aboutStatusLine", () => {
  const update: AvailableUpdate = { version: "1.2.0", notes: "", install: async () => undefined };
  it.each<{ state: Pick<UpdaterState, "status" | "update" | "error">; line: string }>([
    { state: { status: "idle", update: null, error: null }, line: "Updates are checked when the app starts and every 6 hours." },
    { state: { status: "checking", update: null, error: null }, line: "Updates are checked when the app starts and every 6 hours." },
    { state: { status: "up-to-date", update: null, error: null }, line: "You’re on the latest version." },
    { state: { status: "available", update, error: null }, line: "Version 1.2.0 is available." },
    { state: { status: "available", update: null, error: null }, line: "Updates are checked when the app starts and every 6 hours." },
    { state: { status: "installing", update, error: null }, line: "Installing the update…" },
    { state: { status: "error", update: null, error: "offline" }, line: "Couldn’t check for updates: offline" },
    { state: { status: "error", update: null, error: null }, line: "Couldn’t check for updates: unknown error" },
  ])("$state.status reads $line", ({ state, line }) => {
    expect(aboutStatusLine(state)).toBe(line);
  });
});
