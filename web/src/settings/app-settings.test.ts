import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultSettings, loadSettings, SETTINGS_KEY, type AppSettings } from "./app-settings";
import { settingsActions, settingsStore } from "./settings-store";

const defaults = defaultSettings();
const withRequests = (requests: Partial<AppSettings["requests"]>): AppSettings => ({
  ...defaults,
  requests: { ...defaults.requests, ...requests },
});

describe("loadSettings", () => {
  it.each<{ name: string; stored: string | null; expected: AppSettings }>([
    { name: "nothing stored", stored: null, expected: defaults },
    { name: "text that is not JSON", stored: "{not json", expected: defaults },
    { name: "JSON that is not a record", stored: "42", expected: defaults },
    { name: "the time-out as text", stored: JSON.stringify({ requests: { timeoutMs: "45000" } }), expected: withRequests({ timeoutMs: 45000 }) },
    { name: "a time-out of 0", stored: JSON.stringify({ requests: { timeoutMs: 0 } }), expected: defaults },
    { name: "a time-out of 600001", stored: JSON.stringify({ requests: { timeoutMs: 600001 } }), expected: defaults },
    { name: "a time-out of 12.5", stored: JSON.stringify({ requests: { timeoutMs: 12.5 } }), expected: defaults },
    { name: "the largest time-out", stored: JSON.stringify({ requests: { timeoutMs: 600000 } }), expected: withRequests({ timeoutMs: 600000 }) },
    { name: "verification off", stored: JSON.stringify({ requests: { verifySsl: false } }), expected: withRequests({ verifySsl: false }) },
    { name: "verification as the text false", stored: JSON.stringify({ requests: { verifySsl: "false" } }), expected: defaults },
    { name: "responses not kept", stored: JSON.stringify({ requests: { saveResponses: false } }), expected: withRequests({ saveResponses: false }) },
    { name: "responses as 0", stored: JSON.stringify({ requests: { saveResponses: 0 } }), expected: defaults },
    { name: "layout right", stored: JSON.stringify({ layout: "right" }), expected: { ...defaults, layout: "right" } },
    { name: "an unknown layout", stored: JSON.stringify({ layout: "left" }), expected: defaults },
    { name: "the history panel", stored: JSON.stringify({ sidebar: "history" }), expected: { ...defaults, sidebar: "history" } },
    { name: "an unknown panel", stored: JSON.stringify({ sidebar: "Settings" }), expected: defaults },
    {
      name: "one bad field among good ones",
      stored: JSON.stringify({ requests: { timeoutMs: -5, verifySsl: false, saveResponses: false }, layout: "right", sidebar: "favourites" }),
      expected: { requests: { timeoutMs: 30000, verifySsl: false, saveResponses: false }, layout: "right", sidebar: "favourites" },
    },
  ])("$name", ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem(SETTINGS_KEY, stored);
    expect(loadSettings()).toEqual(expected);
  });

  it("gives the defaults when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(loadSettings()).toEqual(defaults);
  });
});

describe("settingsActions", () => {
  beforeEach(() => settingsActions.reload());

  it("merges request defaults and writes the whole record", () => {
    settingsActions.reload();
    settingsActions.setRequestDefaults({ timeoutMs: 1500 });
    settingsActions.setLayout("right");
    settingsActions.setSidebar("environments");
    const expected = { requests: { timeoutMs: 1500, verifySsl: true, saveResponses: true }, layout: "right", sidebar: "environments" };
    expect(settingsStore.getState()).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toEqual(expected);

    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ layout: "right" }));
    settingsActions.reload();
    expect(settingsStore.getState()).toEqual({ ...defaults, layout: "right" });
  });

  it("keeps a change for the page when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    settingsActions.setRequestDefaults({ verifySsl: false });
    expect(settingsStore.getState().requests.verifySsl).toBe(false);
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });
});
