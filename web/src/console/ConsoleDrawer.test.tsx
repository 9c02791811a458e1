import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { TooltipProvider } from "../design/Tooltip";
import { addConsoleEntries, clearConsole, consoleStore, toggleConsole, type NewConsoleEntry } from "./console-store";
import { formatConsoleTime } from "./console-time";
import { ConsoleDrawer } from "./ConsoleDrawer";

const mount = () =>
  render(
    <TooltipProvider>
      <ConsoleDrawer />
    </TooltipProvider>,
  );

const at = (hours: number, minutes: number, seconds: number, ms: number) => new Date(2026, 4, 7, hours, minutes, seconds, ms).getTime();

function request(overrides: Partial<Extract<NewConsoleEntry, { kind: "request" }>> = {}): NewConsoleEntry {
  return {
    kind: "request",
    ts: at(9, 15, 0, 0),
    method: "GET",
    url: "http://127.0.0.1:9/users",
    requestHeaders: [{ name: "Accept", value: "*/*" }],
    ...overrides,
  };
}

/** Adds entries as the pipeline does and answers the id of the last one. */
function add(...entries: NewConsoleEntry[]): number {
  act(() => addConsoleEntries(...entries));
  return consoleStore.getState().items.at(-1)!.id;
}

beforeEach(() => {
  clearConsole();
  toggleConsole(true);
});

describe("formatConsoleTime", () => {
  it.each([
    ["milliseconds of 5 as .005", at(9, 3, 7, 5), /09:03:07\.005$/],
    ["the afternoon on the 24-hour clock", at(13, 4, 9, 250), /^13:04:09\.250$/],
    ["midnight as 00, never 24", at(0, 0, 0, 0), /^00:00:00\.000$/],
  ])("writes %s", (_what, ts, pattern) => {
    expect(formatConsoleTime(ts)).toMatch(pattern);
  });
});

describe("ConsoleDrawer", () => {
  it("says what it will show while empty, and Clear empties it again", () => {
    mount();
    expect(screen.getByTestId("console-empty").textContent).toBe("Requests you send and script output (console.log) show up here.");
    add(request());
    expect(screen.queryByTestId("console-empty")).toBeNull();
    fireEvent.click(screen.getByTestId("console-clear"));
    expect(consoleStore.getState().items).toEqual([]);
    expect(screen.getByTestId("console-empty")).toBeTruthy();
  });

  it("closes through its Close button", () => {
    mount();
    fireEvent.click(screen.getByTestId("console-close"));
    expect(consoleStore.getState().open).toBe(false);
  });

  it.each([
    ["a 404 without error is bad", { status: 404, durationMs: 12.6 }, "404", "bad"],
    ["a 200 is good", { status: 200, durationMs: 3.2 }, "200", "good"],
    ["a 302 is good", { status: 302, durationMs: 1 }, "302", "good"],
    ["an error shows its text instead of a status", { error: "Connection refused" }, "Connection refused", "bad"],
  ])("marks the status part: %s", (_what, fields, shown, tone) => {
    mount();
    const id = add(request(fields));
    const status = screen.getByTestId(`console-request-${id}`).querySelector("[data-tone]")!;
    expect(status.textContent).toBe(shown);
    expect(status.getAttribute("data-tone")).toBe(tone);
  });

  it("shows one line per exchange with its method, URL, source, rounded duration and time", () => {
    mount();
    const id = add(request({ method: "POST", status: 201, durationMs: 12.6, source: "vn.sendRequest", ts: at(14, 2, 3, 45) }));
    const line = screen.getByTestId(`console-request-${id}`);
    expect(line.textContent).toContain("POST");
    expect(line.textContent).toContain("http://127.0.0.1:9/users");
    expect(line.textContent).toContain("vn.sendRequest");
    expect(line.textContent).toContain("13 ms");
    expect(line.textContent).toContain(formatConsoleTime(at(14, 2, 3, 45)));
  });

  it("expands a line to its headers and bodies on click, and collapses it again", () => {
    mount();
    const sent = add(
      request({
        requestHeaders: [{ name: "Content-Type", value: "application/json" }],
        requestBody: '{"a":1}',
        status: 200,
        durationMs: 5,
        responseHeaders: [{ name: "Server", value: "loopback" }],
        responseBody: "ok",
      }),
    );
    const failed = add(request({ error: "timed out" }));
    const line = screen.getByTestId(`console-request-${sent}`);
    fireEvent.click(within(line).getByRole("button"));
    const titles = [...line.querySelectorAll(".vn-console__section-title")].map((title) => title.textContent);
    expect(titles).toEqual(["Request Headers", "Request Body", "Response Headers", "Response Body"]);
    expect(line.textContent).toContain("Content-Type: application/json");
    expect(line.textContent).toContain("Server: loopback");
    expect(line.textContent).toContain('{"a":1}');

    // A failed exchange without a body has only its request headers.
    const failedLine = screen.getByTestId(`console-request-${failed}`);
    fireEvent.click(within(failedLine).getByRole("button"));
    expect([...failedLine.querySelectorAll(".vn-console__section-title")].map((title) => title.textContent)).toEqual(["Request Headers"]);

    fireEvent.click(within(line).getByRole("button"));
    expect(line.querySelector(".vn-console__section-title")).toBeNull();
  });

  it("shows script lines and errors with their text, source and level, oldest first", () => {
    mount();
    const warned = add({ kind: "log", ts: at(9, 0, 0, 1), level: "warn", text: "slow", source: "Pre-request · Orders" });
    const failed = add({ kind: "error", ts: at(9, 0, 0, 2), text: "ReferenceError: x is not defined", source: "Post-response · Orders" });
    const warning = screen.getByTestId(`console-log-${warned}`);
    expect(warning.getAttribute("data-level")).toBe("warn");
    expect(warning.textContent).toContain("Pre-request · Orders");
    const error = screen.getByTestId(`console-error-${failed}`);
    expect(error.getAttribute("data-level")).toBe("error");
    expect(error.textContent).toContain("ReferenceError: x is not defined");
    const order = [...screen.getByRole("log").children].map((child) => child.getAttribute("data-testid"));
    expect(order).toEqual([`console-log-${warned}`, `console-error-${failed}`]);
  });

  it("follows new entries only while the view is within 80 px of its end", () => {
    mount();
    const list = screen.getByRole("log");
    let scrollHeight = 1000;
    let scrollTop = 0;
    Object.defineProperty(list, "clientHeight", { configurable: true, get: () => 260 });
    Object.defineProperty(list, "scrollHeight", { configurable: true, get: () => scrollHeight });
    Object.defineProperty(list, "scrollTop", { configurable: true, get: () => scrollTop, set: (value: number) => (scrollTop = value) });
    const userScrollsTo = (top: number) => {
      scrollTop = top;
      fireEvent.scroll(list);
    };

    add(request());
    expect(scrollTop).toBe(1000);

    userScrollsTo(1000 - 260 - 100);
    scrollHeight = 1024;
    add(request());
    expect(scrollTop).toBe(640);

    userScrollsTo(1024 - 260 - 79);
    scrollHeight = 1048;
    add(request());
    expect(scrollTop).toBe(1048);
  });
});
