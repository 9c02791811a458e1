// Drives the page the way a user would, by test id: typing goes through the input's native value
// setter and an input event, which is what the page's change handlers see from real typing.
import type { RunningApp } from "./app.ts";

/** Loads the page afresh without a route and waits until the new page (not the old one) is up. */
export async function restartPage(app: RunningApp): Promise<void> {
  await app.session.execute("window.__replacedPage = true; location.replace(location.origin + location.pathname);");
  await app.waitForPage("!window.__replacedPage && document.readyState === 'complete' && window.__VELORN_IPC__");
}

const byTestId = (testId: string) => `document.querySelector('[data-testid="${testId}"]')`;

export function pageActions(app: RunningApp) {
  const shown = (testId: string, timeoutMs?: number) => app.waitForPage<boolean>(`${byTestId(testId)} !== null`, timeoutMs);
  return {
    shown,
    async route(hash: string, timeoutMs?: number): Promise<void> {
      try {
        await app.waitForPage(`location.hash === ${JSON.stringify(hash)}`, timeoutMs);
      } catch (error) {
        const where = await app.session
          .execute<string>("return location.href + ' showing: ' + document.body.innerText.slice(0, 300);")
          .catch(() => "unknown");
        throw new Error(`${(error as Error).message}; the page is at ${where}`);
      }
    },
    async type(testId: string, value: string): Promise<void> {
      await shown(testId);
      await app.session.execute(
        `const [selector, value] = arguments;
         const input = document.querySelector(selector);
         const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
         input.focus();
         setter.call(input, value);
         input.dispatchEvent(new Event("input", { bubbles: true }));`,
        [`[data-testid="${testId}"]`, value],
      );
    },
    async paste(testId: string, text: string): Promise<void> {
      await shown(testId);
      await app.session.execute(
        `const [selector, text] = arguments;
         const data = new DataTransfer();
         data.setData("text/plain", text);
         const target = document.querySelector(selector);
         target.focus();
         target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
        [`[data-testid="${testId}"]`, text],
      );
    },
    async click(testId: string): Promise<void> {
      await app.waitForPage(`${byTestId(testId)} && !${byTestId(testId)}.disabled`);
      const element = await app.session.findElement(`[data-testid="${testId}"]`);
      // As a hand scrolls to a control first: the driver's own scrolling leaves one that a scrolled
      // pane clips (a settings pane taller than its dialog) "not interactable".
      await app.session.execute(`arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" });`, [element]);
      await app.session.click(element);
    },
    /** A key pressed on the element, as its keydown handlers see it. */
    async press(testId: string, key: string): Promise<void> {
      await shown(testId);
      await app.session.execute(
        `document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent("keydown", { key: arguments[1], bubbles: true }));`,
        [`[data-testid="${testId}"]`, key],
      );
    },
    /** Waits until a toast whose text holds `text` is shown. */
    toastShown(text: string, timeoutMs?: number): Promise<boolean> {
      return app.waitForPage<boolean>(
        `[...document.querySelectorAll('[data-testid="toast"]')].some((toast) => toast.textContent.includes(${JSON.stringify(text)}))`,
        timeoutMs,
      );
    },
    /** A colour token of the current theme as computed styles write colours ("rgb(…)"). */
    tokenColour(token: string): Promise<string> {
      return app.session.execute<string>(
        `const probe = document.createElement("span");
         probe.style.color = "var(" + arguments[0] + ")";
         document.body.append(probe);
         const colour = getComputedStyle(probe).color;
         probe.remove();
         return colour;`,
        [token],
      );
    },
    text(testId: string): Promise<string> {
      return app.waitForPage<string>(`${byTestId(testId)}?.textContent`);
    },
    /** Screenshots of what is shown in both themes; the theme the user chose comes back afterwards. */
    async screenshotBothThemes(name: string): Promise<void> {
      const chosen = await app.session.execute<string | null>(`return document.documentElement.getAttribute("data-theme");`);
      for (const theme of ["dark", "light"]) {
        await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [theme]);
        await new Promise((resolve) => setTimeout(resolve, 150));
        await app.screenshot(`${name}-${theme}`);
      }
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, [chosen ?? "dark"]);
    },
  };
}
