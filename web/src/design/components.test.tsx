import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Banner } from "./Banner";
import { Button } from "./Button";
import { MethodBadge } from "./MethodBadge";
import { StatusBadge } from "./StatusBadge";
import { Tabs } from "./Tabs";

describe("Button", () => {
  it("is disabled and busy while loading, keeping its label in place", () => {
    render(<Button loading data-testid="go">Send</Button>);
    const button = screen.getByTestId("go") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.textContent).toContain("Send");
    expect(screen.getByRole("status", { name: "Loading" })).toBeTruthy();
    expect(button.type).toBe("button");
  });
});

describe("MethodBadge", () => {
  it.each([
    { method: "DELETE", short: true, text: "DEL" },
    { method: "DELETE", short: false, text: "DELETE" },
    { method: "options", short: true, text: "OPT" },
    { method: "get", short: true, text: "GET" },
    { method: "PROPFIND", short: true, text: "PROPFIND" },
  ])("shows $method as $text (short=$short)", ({ method, short, text }) => {
    render(<MethodBadge method={method} short={short} />);
    const badge = screen.getByText(text);
    expect(badge.getAttribute("data-method")).toBe(method.toUpperCase());
  });

  it("colours known methods only", () => {
    render(
      <>
        <MethodBadge method="HEAD" />
        <MethodBadge method="PROPFIND" />
      </>,
    );
    expect(screen.getByText("HEAD").className).toContain("vn-method-color--head");
    expect(screen.getByText("PROPFIND").className).not.toContain("vn-method-color");
  });
});

describe("StatusBadge", () => {
  it.each([
    { code: 200, text: undefined, label: "200 OK", tone: "success" },
    { code: 200, text: "Fine", label: "200 Fine", tone: "success" },
    { code: 101, text: "", label: "101 Switching Protocols", tone: "info" },
    { code: 302, text: undefined, label: "302 Found", tone: "warning" },
    { code: 404, text: undefined, label: "404 Not Found", tone: "danger" },
    { code: 599, text: undefined, label: "599", tone: "danger" },
  ])("shows $code as $label in tone $tone", ({ code, text, label, tone }) => {
    render(<StatusBadge code={code} text={text} testId="status" />);
    const badge = screen.getByTestId("status");
    expect(badge.textContent).toBe(label);
    expect(badge.getAttribute("data-tone")).toBe(tone);
  });
});

describe("Tabs", () => {
  it("shows a count only above zero", () => {
    render(
      <Tabs
        value="params"
        onChange={() => {}}
        ariaLabel="Request parts"
        items={[
          { value: "params", label: "Params", count: 2, testId: "tab-params" },
          { value: "headers", label: "Headers", count: 0, testId: "tab-headers" },
        ]}
      />,
    );
    expect(screen.getByTestId("tab-params").textContent).toBe("Params(2)");
    expect(screen.getByTestId("tab-headers").textContent).toBe("Headers");
    expect(screen.getByTestId("tab-params").getAttribute("aria-selected")).toBe("true");
  });

  it("points no tab at a panel, since the screens draw their parts themselves", () => {
    render(
      <Tabs
        value="body"
        onChange={() => {}}
        ariaLabel="Request parts"
        items={[
          { value: "body", label: "Body" },
          { value: "auth", label: "Auth" },
        ]}
      />,
    );
    const tabs = screen.getAllByRole("tab");
    expect(tabs).toHaveLength(2);
    for (const tab of tabs) expect(tab.getAttribute("aria-controls")).toBeNull();
  });

});

describe("Banner", () => {
  it.each([
    { tone: "danger" as const, role: "alert" },
    { tone: "warning" as const, role: "status" },
  ])("announces a $tone banner as $role", ({ tone, role }) => {
    render(<Banner tone={tone} title="Heads up" testId="banner">Details</Banner>);
    expect(screen.getByRole(role).textContent).toBe("Heads upDetails");
  });
});
