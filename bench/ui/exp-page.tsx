import { DndContext } from "@dnd-kit/core";
import type { ItemTreeNode, WorkspaceItem } from "@velorn/shared";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { TooltipProvider } from "../../web/src/design/Tooltip";
import { TreeRow } from "../../web/src/workbench/tree/TreeRow";
import { DropdownMenu } from "../../web/src/design/DropdownMenu";
import { ContextMenu } from "../../web/src/design/ContextMenu";
import { IconButton } from "../../web/src/design/IconButton";
import { MethodBadge } from "../../web/src/design/MethodBadge";

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const node = (i: number): ItemTreeNode<WorkspaceItem> => ({ item: { id: `id-${i}`, type: "request", parentId: "p", payload: { name: `Bulk ${i}`, method: "POST", url: "" } } as unknown as WorkspaceItem, children: [] } as never);
const menu = [{ label: "Rename", onSelect: () => undefined, testId: "menu-rename" }, { kind: "separator" as const }, { label: "Delete", onSelect: () => undefined }];

async function time(name: string, make: (i: number) => JSX.Element, n = 40, rounds = 5) {
  const out: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const el = document.createElement("div");
    document.body.append(el);
    const root = createRoot(el);
    const start = performance.now();
    flushSync(() => root.render(<TooltipProvider><DndContext>{Array.from({ length: n }, (_, i) => make(i + r * 1000))}</DndContext></TooltipProvider>));
    out.push(performance.now() - start);
    await nextFrame();
    root.unmount();
    el.remove();
  }
  out.sort((a, b) => a - b);
  return `${name}: ${out.join(",")}`;
}

const rowProps = (i: number, withMenu: boolean) => ({
  node: node(i), depth: 2, top: i * 28, expanded: false, selected: false, renaming: false, canEdit: true, drop: null,
  menu: withMenu ? menu : [], onActivate: () => undefined, onToggle: () => undefined, onStartRename: () => undefined, onRename: () => undefined, onCancelRename: () => undefined,
});

(window as any).exp = async () => {
  const results: string[] = [];
  await time("warm", (i) => <TreeRow key={i} {...rowProps(i, true)} />);
  results.push(await time("row+menus", (i) => <TreeRow key={i} {...rowProps(i, true)} />));
  results.push(await time("row no menus", (i) => <TreeRow key={i} {...rowProps(i, false)} />));
  results.push(await time("dropdown only", (i) => <DropdownMenu key={i} entries={menu} trigger={<IconButton label="x" tooltip={false} icon={<span />} />} />));
  results.push(await time("context only", (i) => <ContextMenu key={i} entries={menu}><div>x</div></ContextMenu>));
  results.push(await time("badge", (i) => <MethodBadge key={i} method="POST" />));
  results.push(await time("plain div", (i) => <div key={i}>x</div>));
  return results;
};
