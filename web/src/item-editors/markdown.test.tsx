import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { decodeCharacterReferences } from "./html-entities";
import { openableLink } from "./link-target";
import { MAX_MARKDOWN_NESTING, MarkdownView } from "./MarkdownView";

function renderMarkdown(source: string) {
  const opened: string[] = [];
  const view = render(<MarkdownView source={source} onOpenLink={(url) => opened.push(url)} testId="md" />);
  return { opened, root: view.getByTestId("md") };
}

/** Clicks the link as the web view would see it and tells whether it would have navigated. */
function clickNavigates(link: Element): boolean {
  const event = new MouseEvent("click", { bubbles: true, cancelable: true });
  link.dispatchEvent(event);
  return !event.defaultPrevented;
}

describe("openableLink", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["HTTP://Example.com", "http://example.com/"],
    ["HtTpS://x.test/", "https://x.test/"],
    ["javascript:alert(1)", null],
    ["  JavaScript:alert(1)", null],
    ["java\tscript:alert(1)", null],
    ["mailto:a@b.test", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["file:///etc/passwd", null],
    ["velorn://open/x/y", null],
    ["/relative/path", null],
    ["#anchor", null],
    ["", null],
  ])("%s → %s", (href, expected) => {
    expect(openableLink(href)).toBe(expected);
  });
});

describe("decodeCharacterReferences", () => {
  it.each([
    ["a &amp; b", "a & b"],
    ["&lt;b&gt; &quot;q&quot; &#39;s&#39;", "<b> \"q\" 's'"],
    ["&#x1F600; &#65;", "😀 A"],
    ["&unknown; &#0; &#xD800;", "&unknown; &#0; &#xD800;"],
    ["no references", "no references"],
  ])("%s", (text, expected) => {
    expect(decodeCharacterReferences(text)).toBe(expected);
  });
});

describe("MarkdownView of a hostile description", () => {
  it.each([
    ["an inline script", "Hi <script>window.pwned = 1</script> there", "script"],
    ["an image with an error handler", '<img src="x" onerror="window.pwned = 1">', "img"],
    ["a block of HTML", '<div onclick="window.pwned = 1"><iframe src="https://evil.test"></iframe></div>', "iframe"],
    ["a raw anchor", '<a href="javascript:window.pwned = 1">click</a>', "a"],
    ["a style block", "<style>body { display: none }</style>", "style"],
  ])("shows %s as text and builds no element of it", (_case, source, tag) => {
    const { root } = renderMarkdown(source);
    expect(root.querySelector(tag)).toBeNull();
    expect(root.querySelector("[onclick], [onerror], [style*='display']")).toBeNull();
    // The markup stays readable, as the author wrote it.
    expect(root.textContent).toContain(source.includes("<script>") ? "<script>" : source.slice(0, 4));
    expect((window as { pwned?: number }).pwned).toBeUndefined();
  });

  it.each([
    ["javascript:", "[run](javascript:window.pwned=1)"],
    ["upper-case JAVASCRIPT:", "[run](JAVASCRIPT:window.pwned=1)"],
    ["data:", "[run](data:text/html,hi)"],
    ["mailto:", "[mail](mailto:someone@example.test)"],
    ["a relative target", "[doc](../other/page)"],
    ["an anchor", "[top](#top)"],
  ])("a %s link has no address and does nothing when clicked", (_case, source) => {
    const { opened, root } = renderMarkdown(source);
    const link = root.querySelector("a")!;
    expect(link.getAttribute("href")).toBeNull();
    expect(clickNavigates(link)).toBe(false);
    expect(opened).toEqual([]);
  });

  it.each([
    ["[site](https://example.com/docs)", "https://example.com/docs"],
    ["[site](HTTPS://Example.com/Docs)", "https://example.com/Docs"],
    ["<http://127.0.0.1:8080/x>", "http://127.0.0.1:8080/x"],
    ["see www.example.com", "http://www.example.com/"],
  ])("%s opens through the app, never by the web view's navigation", (source, url) => {
    const { opened, root } = renderMarkdown(source);
    const link = root.querySelector("a")!;
    expect(link.getAttribute("href")).toBe(url);
    expect(clickNavigates(link)).toBe(false);
    expect(opened).toEqual([url]);
    const middle = new MouseEvent("auxclick", { bubbles: true, cancelable: true, button: 1 });
    link.dispatchEvent(middle);
    expect(middle.defaultPrevented).toBe(true);
    expect(opened).toHaveLength(1);
  });

  it("draws an image as a link to it and never loads it", () => {
    const { opened, root } = renderMarkdown("![pixel](https://tracker.test/p.png) ![](javascript:alert(1))");
    expect(root.querySelector("img")).toBeNull();
    const [image, hostile] = [...root.querySelectorAll("a")];
    expect(image!.textContent).toBe("pixel");
    fireEvent.click(image!);
    expect(opened).toEqual(["https://tracker.test/p.png"]);
    expect(hostile!.getAttribute("href")).toBeNull();
    expect(hostile!.textContent).toBe("javascript:alert(1)");
  });
});

describe("MarkdownView of an ordinary description", () => {
  it("draws the usual Markdown", () => {
    const source = [
      "# Orders API",
      "",
      "Use **bold**, *em*, ~~old~~ and `a <b> & c` &amp; more.",
      "",
      "- [x] done",
      "- plain",
      "",
      "3. third",
      "",
      "| Name | Value |",
      "|:-----|------:|",
      "| a | 1 |",
      "",
      "> quoted",
      "",
      "```json",
      '{ "a": "<b>" }',
      "```",
    ].join("\n");
    const { root } = renderMarkdown(source);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Orders API");
    expect(root.querySelector("strong")!.textContent).toBe("bold");
    expect(root.querySelector("em")!.textContent).toBe("em");
    expect(root.querySelector("del")!.textContent).toBe("old");
    expect(root.querySelector("p code")!.textContent).toBe("a <b> & c");
    expect(root.querySelector("p")!.textContent).toContain("& more.");
    const task = root.querySelector<HTMLInputElement>("li input[type=checkbox]")!;
    expect([task.checked, task.disabled]).toEqual([true, true]);
    expect(root.querySelector("ol")!.getAttribute("start")).toBe("3");
    expect([...root.querySelectorAll("td")].map((cell) => [cell.textContent, cell.style.textAlign])).toEqual([
      ["a", "left"],
      ["1", "right"],
    ]);
    expect(root.querySelector("blockquote")!.textContent).toBe("quoted");
    expect(root.querySelector("pre code")!.textContent).toBe('{ "a": "<b>" }');
  });
});

describe("MarkdownView of a deeply nested description", () => {
  const depthOf = (root: Element, selector: string): number => {
    let deepest = 0;
    for (const element of root.querySelectorAll(selector)) {
      let depth = 0;
      for (let at: Element | null = element; at && at !== root; at = at.parentElement) if (at.matches(selector)) depth++;
      deepest = Math.max(deepest, depth);
    }
    return deepest;
  };
  const nestedList = (levels: number) => Array.from({ length: levels }, (_, level) => `${"  ".repeat(level)}- level ${level}`).join("\n");

  // Each is within the 10,000 characters a description may hold.
  it.each([
    ["ten thousand quote marks", ">".repeat(10_000), "blockquote", ">>>"],
    ["a thousand nested quotes with text", `${">".repeat(1000)} the innermost words`, "blockquote", "the innermost words"],
    ["emphasis nested thousands deep", `${"*".repeat(4999)}x${"*".repeat(4999)}`, "em, strong", "x"],
    ["a list nested sixty deep", nestedList(60), "ul", "level 59"],
  ])("draws %s to a bounded depth and keeps the deeper text readable", (_case, source, nesting, innermost) => {
    const { root } = renderMarkdown(source);
    expect(depthOf(root, nesting)).toBeLessThanOrEqual(MAX_MARKDOWN_NESTING);
    expect(root.textContent).toContain(innermost);
  });
});
