// How the workbench looks and holds together in the real window: shortcut labels in the platform's
// keys, one focus ring on every control reached with Tab, a window that never scrolls, history rows
// on one line; and screenshots of the screens whose layout these rules shape.
import { newEntityId } from "@velorn/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { colourDistance, parseRgb, shownInk } from "../harness/shown-colours.ts";
import { seedAccount, signInToWorkbench, type SeededAccount } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const api = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"items":[{"sku":"A-1","stock":3}]}' }));
const TAB = "\uE004";
const LONG_NAME = "Get item by SKU with its warehouse stock";
const LONG_PATH = "/inventory/warehouses/north-east-distribution-centre/items/by-sku/A-1?include=stock,reservations";

let app: RunningApp;
let profile: Profile;
let account: SeededAccount;
let ids: { collectionId: string; folderId: string; requestId: string; formRequestId: string };

async function seedItems(seeded: SeededAccount) {
  const seed = new WorkspaceSyncEngine({ workspaceId: seeded.workspaceId, userId: seeded.userId, api: seeded.api, keyRing: seeded.keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const collection = seed.createItem("collection", null, { name: "Storefront API" })!;
  const folder = seed.createItem("folder", collection.id, { name: "Inventory" })!;
  seed.createItem("folder", folder.id, { name: "Warehouses" });
  const request = seed.createRequest(folder.id, {
    name: LONG_NAME,
    url: api.origin + LONG_PATH,
    params: [{ id: newEntityId(), key: "include", value: "stock,reservations", description: "", enabled: true }],
    headers: [{ id: newEntityId(), key: "X-Trace", value: "looks-1", description: "", enabled: true }],
  });
  const formRequest = seed.createRequest(collection.id, {
    name: "Upload label",
    method: "POST",
    url: api.origin + "/labels",
    body: {
      mode: "formdata",
      raw: "",
      rawLanguage: "json",
      urlencoded: [],
      formdata: [{ id: newEntityId(), key: "note", value: "fragile", kind: "text", filePath: null, contentType: "", enabled: true }],
      binaryFilePath: null,
    },
  });
  await seed.flush();
  seed.dispose();
  return { collectionId: collection.id, folderId: folder.id, requestId: request.id, formRequestId: formRequest.id };
}

beforeAll(async () => {
  await api.start();
  account = await seedAccount(server);
  ids = await seedItems(account);
  profile = freshProfile();
  app = await launchApp({ env: profile.env });
  await signInToWorkbench(app, account);
});

afterAll(async () => {
  await app?.close();
  profile?.remove();
  await api.close();
});

const inPage = <T>(body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
const setTheme = (theme: string) => inPage(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);

/**
 * What the focused element shows: the ring is drawn on the element or, for a field whose box holds
 * the input, on the nearest ancestor that draws one. The colour behind the ring is the first opaque
 * background under it (outside the element for a ring drawn outside, inside it for an inset one).
 */
const FOCUS_PROBE = `
  const parse = (text) => { const m = text.match(/[\\d.]+/g) || []; return { r: +m[0], g: +m[1], b: +m[2], a: m[3] === undefined ? 1 : +m[3] }; };
  const lum = ({ r, g, b }) => { const c = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b); };
  const behind = (start) => {
    const layers = [];
    for (let node = start; node && node.nodeType === 1; node = node.parentElement) {
      const colour = parse(getComputedStyle(node).backgroundColor);
      if (colour.a > 0) layers.push(colour);
      if (colour.a >= 1) break;
    }
    let colour = { r: 255, g: 255, b: 255 };
    for (const layer of layers.reverse()) colour = { r: layer.r * layer.a + colour.r * (1 - layer.a), g: layer.g * layer.a + colour.g * (1 - layer.a), b: layer.b * layer.a + colour.b * (1 - layer.a) };
    return colour;
  };
  const focused = document.activeElement;
  if (!focused || focused === document.body) return null;
  let holder = focused;
  for (let step = 0; step < 4 && holder && getComputedStyle(holder).outlineStyle === "none"; step++) holder = holder.parentElement;
  const probe = document.createElement("span");
  probe.style.color = getComputedStyle(document.documentElement).getPropertyValue("--vn-color-border-focus");
  document.body.append(probe);
  const expected = getComputedStyle(probe).color;
  probe.remove();
  const style = holder ? getComputedStyle(holder) : null;
  const name = (focused.dataset.testid || focused.getAttribute("aria-label") || focused.textContent.trim().slice(0, 30) || focused.tagName) + " (" + focused.tagName.toLowerCase() + ")";
  if (!style || style.outlineStyle === "none") return { name, ring: "none" };
  const ring = parse(style.outlineColor);
  const back = behind(parseFloat(style.outlineOffset) < 0 ? holder : holder.parentElement);
  const [hi, lo] = [lum(ring), lum(back)].sort((a, b) => b - a);
  return {
    name,
    ring: style.outlineStyle + " " + style.outlineWidth,
    colourIsFocus: style.outlineColor === expected,
    contrast: Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100,
  };
`;

type FocusShown = { name: string; ring: string; colourIsFocus?: boolean; contrast?: number } | null;

/** Tabs through the screen from its start, `stops` times, and answers what each stop showed. */
async function walkFocus(stops: number, from?: string): Promise<FocusShown[]> {
  if (from) await inPage(`document.querySelector(arguments[0]).focus();`, [from]);
  else await inPage(`document.activeElement?.blur();`);
  const shown: FocusShown[] = [];
  for (let stop = 0; stop < stops; stop++) {
    await app.session.pressKeys([TAB]);
    shown.push(await inPage<FocusShown>(FOCUS_PROBE));
  }
  return shown.filter((entry) => entry !== null);
}

/** The stops that do not show the one ring in the focus colour at 3:1 or more. */
const badRings = (shown: FocusShown[]) =>
  shown.filter((entry) => entry && (entry.ring !== "solid 2px" || !entry.colourIsFocus || (entry.contrast ?? 0) < 3));

describe("the workbench's looks in the real window", () => {
  it("names shortcuts with the platform's keys", async () => {
    const page = pageActions(app);
    expect(await inPage<string>(`return document.querySelector('[data-testid="tabs-new"]').getAttribute("aria-label");`)).toBe("New request (Ctrl+T)");
    expect(await inPage<string>(`return document.querySelector('[data-testid="statusbar-console"]').title;`)).toBe("Console (Ctrl+Alt+C)");
    expect(await page.text("workbench-empty")).toContain("press Ctrl+T for a new one");
    await page.click("header-account");
    await page.shown("header-settings");
    expect(await page.text("header-settings")).toBe("SettingsCtrl+,");
    expect(await inPage<string>(`return getComputedStyle(document.querySelector('[data-testid="header-username"]')).textTransform;`)).toBe("none");
    await page.screenshotBothThemes("looks-account-menu");
    await app.session.pressKeys(["\uE00C"]);
    await page.click(`tree-collection-${ids.collectionId}`);
    await page.click(`tree-menu-${ids.collectionId}`);
    await page.shown("menu-duplicate");
    expect(await page.text("menu-duplicate")).toBe("DuplicateCtrl+D");
    expect(await inPage<boolean>(`return document.body.innerHTML.includes("⌘");`)).toBe(false);
    await page.screenshotBothThemes("looks-row-menu");
    await app.session.pressKeys(["\uE00C"]);
  });

  it("keeps the window to its viewport, also when Tab reaches the status bar", async () => {
    const page = pageActions(app);
    await page.shown("statusbar-console");
    // Every box from the status bar up to the document: none holds more than it shows, none scrolls.
    const boxes = `const boxes = [];
       for (let node = document.querySelector(".vn-statusbar"); node; node = node.parentElement) boxes.push(node);
       boxes.push(document.scrollingElement);`;
    const overflowing = () =>
      inPage<string[]>(`${boxes} return boxes.filter((box) => box.scrollHeight > box.clientHeight || box.scrollTop !== 0).map((box) => box.className || box.tagName);`);
    expect(await overflowing()).toEqual([]);
    await walkFocus(3, '[data-testid="statusbar-console"]');
    expect(await inPage<string>(`return document.activeElement.dataset.testid ?? "";`)).not.toBe("");
    expect(await overflowing()).toEqual([]);
    expect(await inPage<number>(`return document.querySelector(".vn-header").getBoundingClientRect().top;`)).toBe(0);
  });

  it("draws one 2 px focus ring in the focus colour, at 3:1 or more, on every control in both themes", async () => {
    const page = pageActions(app);
    await page.click(`tree-toggle-${ids.folderId}`);
    await page.click(`tree-request-${ids.requestId}`);
    await page.shown("request-url");
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const shown = await walkFocus(40);
      expect(shown.length).toBeGreaterThan(20);
      expect(badRings(shown), theme).toEqual([]);
    }
    await inPage(`document.querySelector('[data-testid="request-url"]').focus();`);
    await page.screenshotBothThemes("looks-focus-url");
    await walkFocus(1, '[data-testid="request-tab-params"]');
    await page.screenshotBothThemes("looks-focus-tab");
  });

  it("keeps focus rings in dialogs and the settings panes", async () => {
    const page = pageActions(app);
    await page.click("header-account");
    await page.click("header-settings");
    await page.shown("settings-dialog");
    await page.click("settings-nav-appearance");
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const shown = await walkFocus(12, '[data-testid="settings-nav-account"]');
      expect(badRings(shown), theme).toEqual([]);
    }
    await inPage(`document.querySelector('[data-testid="settings-theme-light"]').focus();`);
    await page.screenshotBothThemes("looks-focus-settings");
    await app.session.pressKeys(["\uE00C"]);
    await waitFor("the settings closed", async () => ((await inPage<boolean>(`return !document.querySelector('[data-testid="settings-dialog"]');`)) ? true : undefined));
  });

  it("lays out the request's sections, the form body and the auth fields", async () => {
    const page = pageActions(app);
    await page.click(`tree-request-${ids.requestId}`);
    await page.click("request-tab-params");
    await page.shown("params-desc-1");
    // An empty Description shows its placeholder muted, apart from the values beside it (as drawn:
    // the window's computed styles do not answer for placeholders).
    await inPage(`document.activeElement?.blur();`);
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const ink = await shownInk(app, "params-desc-1");
      const [muted, primary] = [parseRgb(await page.tokenColour("--vn-color-text-muted")), parseRgb(await page.tokenColour("--vn-color-text-primary"))];
      // Its strongest ink is the muted colour itself, give or take the edges' smoothing.
      expect(colourDistance(ink, muted), `${theme}: ${ink} against muted ${muted} and primary ${primary}`).toBeLessThan(12);
    }
    await page.screenshotBothThemes("looks-params");
    await page.click("request-tab-headers");
    await page.shown("headers-bulk-toggle");
    const [toggle, link] = await inPage<number[]>(
      `return ["headers-bulk-toggle", "headers-hidden-toggle"].map((id) => document.querySelector('[data-testid="' + id + '"]').getBoundingClientRect().top);`,
    );
    // Bulk Edit sits at the end of the first line, as it does under the Params heading.
    expect(Math.abs(toggle! - link!)).toBeLessThan(4);
    await page.screenshotBothThemes("looks-headers");
    await page.click("request-tab-auth");
    await page.shown("auth-type");
    const heights = await inPage<number[]>(
      `const panel = document.querySelector('[data-testid="auth-panel"]');
       return [panel.querySelector('[data-testid="auth-type"]').getBoundingClientRect().height];`,
    );
    expect(heights[0]).toBe(36);
    await page.screenshotBothThemes("looks-auth");
    await page.click(`tree-request-${ids.formRequestId}`);
    await page.click("request-tab-body");
    await page.shown("formdata-kind-0");
    expect(await inPage<string>(`return document.querySelector('[data-testid="formdata-kind-0"]').tagName;`)).toBe("BUTTON");
    await page.screenshotBothThemes("looks-formdata");
  });

  it("shows a sent request side by side, its Find bar, and history on one line per URL", async () => {
    const page = pageActions(app);
    await page.click(`tree-request-${ids.requestId}`);
    await page.click("request-send");
    await page.shown("response-status");
    await page.click("layout-toggle");
    await page.shown("workbench-main-right-a");
    await page.screenshotBothThemes("looks-side-by-side");
    // Narrowed to its least, the response pane shows every section tab whole, none under the status line.
    const separator = await inPage<{ x: number; y: number; right: number }>(
      `const box = document.querySelector('[data-testid="workbench-main-right-a"]').nextElementSibling.getBoundingClientRect();
       return { x: box.left + box.width / 2, y: box.top + box.height / 2, right: document.querySelector(".vn-workbench").getBoundingClientRect().right };`,
    );
    await app.session.dragThrough([separator, { x: separator.x + 40, y: separator.y }, { x: separator.right - 40, y: separator.y }]);
    const clipped = await inPage<string[]>(
      `const meta = document.querySelector(".vn-response__meta").getBoundingClientRect();
       const strip = document.querySelector(".vn-response__header .vn-tabs").getBoundingClientRect();
       return [...document.querySelectorAll('[data-testid^="response-tab-"]')].filter((tab) => {
         const box = tab.getBoundingClientRect();
         const underMeta = box.right > meta.left + 1 && box.left < meta.right - 1 && box.bottom > meta.top + 1 && box.top < meta.bottom - 1;
         return underMeta || box.right > strip.right + 0.5;
       }).map((tab) => tab.dataset.testid);`,
    );
    await page.screenshotBothThemes("looks-side-by-side-narrow");
    expect(clipped).toEqual([]);
    await page.click("response-find");
    await page.shown("response-body");
    await waitFor("the Find bar", async () => ((await inPage<boolean>(`return !!document.querySelector(".cm-search");`)) ? true : undefined));
    // The Find bar is drawn in the app's own small controls, its close button at its end, in both themes.
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const bar = await inPage<{ background: string; fieldHeight: number; fieldBorder: string; fieldFont: string; buttonHeights: number[]; closeSize: number[]; closeAtEnd: boolean }>(
        `const bar = document.querySelector(".cm-panel.cm-search");
         const field = bar.querySelector(".cm-textfield");
         const close = bar.querySelector("[name=close]");
         const box = (element) => element.getBoundingClientRect();
         return {
           background: getComputedStyle(bar.closest(".cm-panels")).backgroundColor,
           fieldHeight: box(field).height,
           fieldBorder: getComputedStyle(field).borderTopColor + " " + getComputedStyle(field).borderTopWidth,
           fieldFont: getComputedStyle(field).fontFamily,
           buttonHeights: [...new Set([...bar.querySelectorAll(".cm-button")].map((button) => box(button).height))],
           closeSize: [box(close).width, box(close).height],
           closeAtEnd: box(bar).right - box(close).right <= 8.5 && box(close).top - box(bar).top <= 6.5,
         };`,
      );
      expect(bar, theme).toEqual({
        background: await page.tokenColour("--vn-color-bg-raised"),
        fieldHeight: 24,
        fieldBorder: (await page.tokenColour("--vn-color-border-default")) + " 1px",
        fieldFont: await inPage<string>(`return getComputedStyle(document.querySelector(".vn-mono")).fontFamily;`),
        buttonHeights: [24],
        closeSize: [24, 24],
        closeAtEnd: true,
      });
    }
    await page.screenshotBothThemes("looks-find-bar");
    await app.session.pressKeys(["\uE00C"]);
    await page.click("layout-toggle");

    await page.click("rail-history");
    const row = await waitFor("the history row", () =>
      inPage<{ title: string; text: string; height: number; line: number; cut: boolean } | null>(
        `const row = document.querySelector('[data-testid^="history-row-"]');
         if (!row) return null;
         const url = row.querySelector(".vn-history-row__url");
         return { title: row.title, text: url.textContent, height: url.getBoundingClientRect().height, line: parseFloat(getComputedStyle(url).lineHeight), cut: url.scrollWidth > url.clientWidth };`,
      ).then((value) => value ?? undefined),
    );
    expect(row.title).toBe(api.origin + LONG_PATH);
    // Too long for the panel: the host gives way so the path starts the line.
    expect(row.text).toBe("…" + LONG_PATH);
    expect(row.height).toBeLessThanOrEqual(row.line + 1);
    expect(row.cut).toBe(true);
    await page.screenshotBothThemes("looks-history");
    await page.click("rail-collections");
  });

  it("gives tree names the room of hidden row controls, and holds the save dialog still while folders open", async () => {
    const page = pageActions(app);
    await page.shown(`tree-request-${ids.requestId}`);
    // Away from the row: its star and menu are hidden and take no room from the name.
    await page.click(`tree-request-${ids.formRequestId}`);
    const room = await inPage<{ name: number; row: number }>(
      `const row = document.querySelector('[data-testid="tree-request-' + arguments[0] + '"]');
       return { name: row.querySelector(".vn-tree__name").getBoundingClientRect().right, row: row.getBoundingClientRect().right };`,
      [ids.requestId],
    );
    expect(room.row - room.name).toBeLessThan(12);
    await page.screenshotBothThemes("looks-tree");

    await page.click("tabs-new");
    await page.shown("request-url");
    await page.type("request-url", api.origin + "/draft");
    await page.click("request-save");
    await page.shown("save-request-dialog");
    const top = () => inPage<number>(`return document.querySelector('[data-testid="save-request-dialog"]').getBoundingClientRect().top;`);
    const before = await top();
    await page.click(`save-request-location-${ids.collectionId}`);
    await inPage(`document.querySelector('[data-testid="save-request-location-${ids.collectionId}"] button').click();`);
    await page.shown(`save-request-location-${ids.folderId}`);
    const rows = () => inPage<number>(`return document.querySelectorAll('[data-testid="save-request-location"] [role="treeitem"]').length;`);
    const shownRows = await rows();
    await inPage(`document.querySelector('[data-testid="save-request-location-${ids.folderId}"] button').click();`);
    await waitFor("the inner folder shown", async () => ((await rows()) > shownRows ? true : undefined));
    expect(await top()).toBe(before);
    await page.screenshotBothThemes("looks-save-dialog");
    await app.session.pressKeys(["\uE00C"]);
  });
});
