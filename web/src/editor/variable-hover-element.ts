// The hover card as plain elements, for the code editor's tooltips, which live outside React.
// Only textContent is ever assigned, so names and values from other members stay text.
import type { VariableLookup, VariableScope } from "@velorn/shared";
import { MASKED_VALUE, NOT_IN_SCOPE_TEXT, describeVariable } from "./variable-info";

export interface HoverCardActions {
  onEdit?: (scope: VariableScope) => void;
  onAdd?: (name: string) => void;
}

const SVG_NS = "http://www.w3.org/2000/svg";

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string, testId?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  if (testId) node.dataset.testid = testId;
  return node;
}

function linkButton(text: string, testId: string, onPress: () => void): HTMLButtonElement {
  const button = element("button", "vn-var-card__link", text, testId);
  button.type = "button";
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", onPress);
  return button;
}

/** A 12 px eye, open or struck through, drawn like the icons elsewhere. */
function eyeIcon(struck: boolean): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  for (const [name, value] of Object.entries({ width: "12", height: "12", viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": "2" })) {
    svg.setAttribute(name, value);
  }
  const shapes = struck
    ? ["M2 2l20 20", "M6.7 6.7C4.3 8.3 2.6 10.9 2 12c1.7 3.3 5.5 7 10 7 1.9 0 3.7-.6 5.2-1.6", "M10.6 5.1C11 5 11.5 5 12 5c4.5 0 8.3 3.7 10 7-.5 1-1.3 2.3-2.4 3.4"]
    : ["M2 12c1.7-3.3 5.5-7 10-7s8.3 3.7 10 7c-1.7 3.3-5.5 7-10 7S3.7 15.3 2 12z", "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z"];
  for (const d of shapes) {
    const path = document.createElementNS(SVG_NS, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

export function variableHoverCardElement(name: string, lookup: VariableLookup, actions: HoverCardActions = {}): HTMLElement {
  const info = describeVariable(name, lookup);
  const card = element("div", "vn-var-card", undefined, "var-hover");
  card.setAttribute("role", "tooltip");
  const header = element("div", "vn-var-card__header");
  header.append(element("span", "vn-var-card__name", info.name));
  if (info.kind !== "missing") header.append(element("span", "vn-var-card__scope", info.scopeLabel, "var-hover-scope"));
  card.append(header);

  if (info.kind === "missing") {
    card.append(element("div", "vn-var-card__missing", NOT_IN_SCOPE_TEXT, "var-hover-missing"));
    const { onAdd } = actions;
    if (onAdd) card.append(linkButton("Add variable", "var-hover-add", () => onAdd(info.name)));
  } else if (info.kind === "dynamic") {
    card.append(element("div", "vn-var-card__description", info.description, "var-hover-description"));
  } else {
    const row = element("div", "vn-var-card__value-row");
    const value = element("span", "vn-var-card__value", undefined, "var-hover-value");
    row.append(value);
    let revealed = false;
    const reveal = element("button", "vn-var-card__reveal", undefined, "var-hover-reveal");
    const draw = () => {
      const hidden = info.secret && !revealed;
      value.textContent = hidden ? MASKED_VALUE : info.value === "" ? "(empty)" : info.value;
      value.classList.toggle("vn-var-card__value--empty", !hidden && info.value === "");
      const label = revealed ? "Hide value" : "Show value";
      reveal.setAttribute("aria-label", label);
      reveal.title = label;
      reveal.replaceChildren(eyeIcon(revealed));
    };
    if (info.secret) {
      reveal.type = "button";
      reveal.addEventListener("mousedown", (event) => event.preventDefault());
      reveal.addEventListener("click", () => {
        revealed = !revealed;
        draw();
      });
      row.append(reveal);
    }
    draw();
    card.append(row);
    const { onEdit } = actions;
    if (onEdit) card.append(linkButton(`Edit in ${info.scopeLabel}`, "var-hover-edit", () => onEdit(info.scope)));
  }
  return card;
}
