import { useCallback, useState } from "react";
import { readStoredJson, textEntries, writeStoredJson } from "../../workspace/device-storage";

export const treeExpansionKey = (workspaceId: string) => `vn.tree.${workspaceId}`;

export interface TreeExpansion {
  expanded: ReadonlySet<string>;
  isExpanded: (id: string) => boolean;
  expand: (ids: Iterable<string>) => void;
  collapse: (ids: Iterable<string>) => void;
  toggle: (id: string) => void;
}

/** The open rows of a workspace's tree, kept on this device so that they survive restarts. */
export function useTreeExpansion(workspaceId: string): TreeExpansion {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set(textEntries(readStoredJson(treeExpansionKey(workspaceId)))));

  const change = useCallback(
    (edit: (next: Set<string>) => void) =>
      setExpanded((current) => {
        const next = new Set(current);
        edit(next);
        if (next.size === current.size && [...next].every((id) => current.has(id))) return current;
        writeStoredJson(treeExpansionKey(workspaceId), [...next]);
        return next;
      }),
    [workspaceId],
  );

  return {
    expanded,
    isExpanded: (id) => expanded.has(id),
    expand: (ids) => change((next) => [...ids].forEach((id) => next.add(id))),
    collapse: (ids) => change((next) => [...ids].forEach((id) => next.delete(id))),
    toggle: (id) => change((next) => (next.has(id) ? next.delete(id) : next.add(id))),
  };
}
