import { act, fireEvent, screen, within } from "@testing-library/react";
import type { VariableRow } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../../request-editor/testing/workbench-harness";
import { environmentActions, environmentStore, globalsEnvId } from "../../workspace/environment-store";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { EnvironmentSelector } from "./EnvironmentSelector";

const row = (key: string, value: string, extra: Partial<VariableRow> = {}): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false, ...extra });

/** Two environments and a collection with a request, the selector mounted in the header's place. */
async function mountSelector() {
  const harness = await workbenchHarness();
  const { engine } = harness;
  await environmentActions.hydrate(USER_ID, WORKSPACE_ID);
  const dev = engine.createItem("environment", null, { name: "Dev", variables: [row("base", "https://dev.test"), row("token", "s3cret", { secret: true }), row("off", "x", { enabled: false })] })!;
  const prod = engine.createItem("environment", null, { name: "Prod" })!;
  const shop = engine.createItem("collection", null, { name: "Shop", variables: [row("page", "2")] })!;
  const request = engine.createRequest(shop.id, { name: "List" });
  harness.mount(
    <>
      <EnvironmentSelector />
      <button type="button">elsewhere</button>
    </>,
  );
  return { ...harness, dev, prod, shop, request };
}

const trigger = () => screen.getByTestId("header-env-select");
const openQuickLook = () => fireEvent.click(screen.getByTestId("header-env-quicklook"));
const tabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID];

describe("environment selector", () => {
  it("offers no environment and every environment in order, and sets the chosen one active", async () => {
    const { dev, prod } = await mountSelector();
    expect(trigger().textContent).toBe("No Environment");
    fireEvent.keyDown(trigger(), { key: "Enter" });
    const listbox = await screen.findByRole("listbox");
    expect(within(listbox).getAllByRole("option").map((option) => [option.dataset.testid, option.textContent])).toEqual([
      ["header-env-option-none", "No Environment"],
      [`header-env-option-${dev.id}`, "Dev"],
      [`header-env-option-${prod.id}`, "Prod"],
    ]);
    fireEvent.click(screen.getByTestId(`header-env-option-${prod.id}`));
    expect(environmentStore.getState().activeEnvId).toBe(prod.id);
    expect(trigger().textContent).toBe("Prod");

    fireEvent.keyDown(trigger(), { key: "Enter" });
    fireEvent.click(await screen.findByTestId("header-env-option-none"));
    expect(environmentStore.getState().activeEnvId).toBeNull();
  });

  it("shows an active environment that no longer exists as none", async () => {
    await mountSelector();
    act(() => environmentActions.setActive("0190dddd-0000-7000-8000-000000000009"));
    expect(trigger().textContent).toBe("No Environment");
  });

  it("looks at the environment, the active tab's collection and the globals, hiding secrets", async () => {
    const { dev, request } = await mountSelector();
    act(() => {
      environmentActions.setActive(dev.id);
      tabActions.open(USER_ID, WORKSPACE_ID, request.id);
    });
    openQuickLook();
    expect(screen.getByTestId("header-env-quicklook").getAttribute("aria-expanded")).toBe("true");
    const look = screen.getByRole("dialog", { name: "Variables" });
    const text = (testId: string) => within(look).getByTestId(testId).textContent;
    expect(text("env-quicklook-environment")).toContain("Dev");
    expect(text("env-quicklook-row-environment-base")).toBe("basehttps://dev.test");
    expect(text("env-quicklook-row-environment-token")).toBe("token••••••");
    expect(within(look).queryByTestId("env-quicklook-row-environment-off")).toBeNull();
    expect(text("env-quicklook-collection")).toContain("Shop (collection)");
    expect(text("env-quicklook-row-collection-page")).toBe("page2");
    expect(text("env-quicklook-globals")).toBe("GlobalsEditNo variables.");

    fireEvent.click(within(look).getByTestId("env-quicklook-edit-collection"));
    const shopId = request.collectionId!;
    expect(tabs()?.active).toBe(shopId);
    expect(tabsStore.getState().subTabs[shopId]).toBe("variables");
    expect(screen.queryByTestId("env-quicklook")).toBeNull();

    openQuickLook();
    fireEvent.click(screen.getByTestId("env-quicklook-edit-globals"));
    expect(tabs()?.active).toBe(globalsEnvId(WORKSPACE_ID));
  });

  it("says when no environment is chosen, and leaves out the collection when the tab has none", async () => {
    await mountSelector();
    openQuickLook();
    expect(screen.getByTestId("env-quicklook-environment").textContent).toBe("EnvironmentNo environment selected.");
    expect(screen.queryByTestId("env-quicklook-edit-environment")).toBeNull();
    expect(screen.queryByTestId("env-quicklook-collection")).toBeNull();
  });

  it.each([
    { how: "Escape", close: () => fireEvent.keyDown(document.body, { key: "Escape" }) },
    { how: "a press outside", close: () => fireEvent.pointerDown(screen.getByText("elsewhere")) },
    { how: "the button again", close: openQuickLook },
  ])("closes the quick look with $how", async ({ close }) => {
    await mountSelector();
    openQuickLook();
    fireEvent.pointerDown(screen.getByTestId("env-quicklook"));
    expect(screen.getByTestId("env-quicklook")).toBeTruthy();
    close();
    expect(screen.queryByTestId("env-quicklook")).toBeNull();
    expect(screen.getByTestId("header-env-quicklook").getAttribute("aria-expanded")).toBe("false");
  });
});
