import { describe, expect, it } from "vitest";
import { isMacPlatform, shortcutActionFor, shortcutLabel, type ShortcutKeys } from "./shortcuts";

function keys(modifiers: string, key: string, code = ""): ShortcutKeys {
  const held = new Set(modifiers.split("+").filter(Boolean));
  return {
    key,
    code,
    ctrlKey: held.has("Ctrl"),
    metaKey: held.has("Meta"),
    altKey: held.has("Alt"),
    shiftKey: held.has("Shift"),
  };
}

describe("shortcutActionFor", () => {
  it.each([
    // Linux: Mod is Ctrl.
    { mac: false, press: keys("Ctrl+Alt", "c", "KeyC"), action: "console" },
    { mac: false, press: keys("Ctrl+Alt+Shift", "C", "KeyC"), action: "console" },
    // The physical key decides, whatever character the layout or Alt produces.
    { mac: true, press: keys("Meta+Alt", "ç", "KeyC"), action: "console" },
    { mac: false, press: keys("Ctrl", "k", "KeyK"), action: "search" },
    { mac: false, press: keys("Ctrl+Shift", "K", "KeyK"), action: "search" },
    { mac: false, press: keys("Ctrl+Alt", "k", "KeyK"), action: null },
    { mac: false, press: keys("Ctrl", "Enter", "Enter"), action: "send" },
    { mac: false, press: keys("Ctrl+Alt+Shift", "Enter", "Enter"), action: "send" },
    { mac: false, press: keys("Ctrl", "s", "KeyS"), action: "save" },
    { mac: false, press: keys("Ctrl+Shift", "S", "KeyS"), action: "save" },
    { mac: false, press: keys("Ctrl", "w", "KeyW"), action: "closeTab" },
    { mac: false, press: keys("Ctrl", ",", "Comma"), action: "settings" },
    { mac: false, press: keys("Ctrl", "t", "KeyT"), action: "newTab" },
    { mac: false, press: keys("Ctrl+Shift", "T", "KeyT"), action: null },
    { mac: false, press: keys("Ctrl", "d", "KeyD"), action: "duplicate" },
    { mac: false, press: keys("Ctrl+Shift", "D", "KeyD"), action: null },
    { mac: false, press: keys("Ctrl", "Tab", "Tab"), action: "nextTab" },
    { mac: false, press: keys("Ctrl+Shift", "Tab", "Tab"), action: "prevTab" },
    // The window delivers Shift+Tab without a key name, only its physical key.
    { mac: false, press: keys("Ctrl+Shift", "Unidentified", "Tab"), action: "prevTab" },
    { mac: false, press: keys("Ctrl+Shift", "Unidentified", "KeyQ"), action: null },
    // On a Mac, Mod is Meta, but tab cycling stays on Ctrl.
    { mac: true, press: keys("Meta", "s", "KeyS"), action: "save" },
    { mac: true, press: keys("Ctrl", "s", "KeyS"), action: null },
    { mac: true, press: keys("Ctrl", "Tab", "Tab"), action: "nextTab" },
    { mac: false, press: keys("Meta", "s", "KeyS"), action: null },
    { mac: false, press: keys("", "s", "KeyS"), action: null },
    { mac: false, press: keys("Ctrl", "x", "KeyX"), action: null },
    // Autofill and some assistive tools send key events without a key or a code.
    { mac: false, press: { ...keys("Ctrl", ""), key: undefined, code: undefined }, action: null },
    { mac: false, press: { ...keys("Ctrl+Alt", ""), key: undefined, code: "KeyC" }, action: "console" },
  ])("mac=$mac $press.key ctrl=$press.ctrlKey meta=$press.metaKey alt=$press.altKey shift=$press.shiftKey → $action", ({ mac, press, action }) => {
    expect(shortcutActionFor(press, mac)).toBe(action);
  });
});

describe("isMacPlatform", () => {
  it.each([
    { platform: "MacIntel", userAgent: "", mac: true },
    { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)", mac: false },
    { platform: "", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", mac: true },
  ])("$platform / $userAgent → $mac", ({ platform, userAgent, mac }) => {
    expect(isMacPlatform({ platform, userAgent })).toBe(mac);
  });
});

describe("shortcutLabel", () => {
  it.each([
    { keys: ["Mod", "T"], mac: true, label: "⌘T" },
    { keys: ["Mod", "T"], mac: false, label: "Ctrl+T" },
    { keys: ["Mod", "Alt", "C"], mac: true, label: "⌘⌥C" },
    { keys: ["Mod", "Alt", "C"], mac: false, label: "Ctrl+Alt+C" },
    { keys: ["Mod", ","], mac: false, label: "Ctrl+," },
    { keys: ["F2"], mac: true, label: "F2" },
  ])("$keys on mac=$mac → $label", ({ keys, mac, label }) => {
    expect(shortcutLabel(keys, mac)).toBe(label);
  });
});
