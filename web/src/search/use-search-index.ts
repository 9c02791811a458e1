import { changedRecords, createSearchIndex, type SearchIndex, type WorkspaceItem } from "@velorn/shared";
import { useEffect, useMemo, useRef, useState } from "react";

/**
 * The longest a part of the index's upkeep holds the page, so that keys typed meanwhile wait no
 * longer than about a frame: a workspace of 100,000 requests takes seconds to index whole.
 */
export const INDEX_SLICE_MS = 8;
/** Each part indexes at least this many items, so that a small workspace is ready in the first. */
export const INDEX_SLICE_LEAST = 64;

/** Says enough once the part has run its time and done its least. */
export function sliceBudget(): () => boolean {
  const ends = performance.now() + INDEX_SLICE_MS;
  let done = 0;
  return () => ++done >= INDEX_SLICE_LEAST && performance.now() >= ends;
}

/**
 * Brings the index in line with the items that replaced `before`, for a part's budget at most, the
 * search for what changed included; what is left goes to the parts after it.
 */
export function keepInLine(index: SearchIndex, before: ReadonlyMap<string, WorkspaceItem>, items: ReadonlyMap<string, WorkspaceItem>): void {
  const enough = sliceBudget();
  index.update(items, changedRecords(before, items), enough);
}

export interface PaletteIndex {
  index: SearchIndex;
  /** The items it follows. */
  items: ReadonlyMap<string, WorkspaceItem>;
  /** Some items are still to be indexed: what is found is what has been indexed so far. */
  indexing: boolean;
  /** Changes whenever more has been indexed, for what is worked out from searches. */
  progress: number;
}

/**
 * One index for the palette's lifetime, brought in line with every new set of items a part at a
 * time, between which the page takes its keys. Only the records that changed are indexed again; the
 * engine publishes a new map for every change of its status too, and those change none. While the
 * palette is closed, the parts do not draw it again until the last.
 */
export function useSearchIndex(items: ReadonlyMap<string, WorkspaceItem>, shown: boolean): PaletteIndex {
  const [index] = useState(createSearchIndex);
  const synced = useRef<ReadonlyMap<string, WorkspaceItem> | null>(null);
  const [progress, setProgress] = useState(0);
  const drawEachPart = useRef(shown);
  drawEachPart.current = shown;
  // Bringing the index in line is idempotent, so running it while rendering for a given items map is safe.
  useMemo(() => {
    if (synced.current === null) {
      index.begin(items);
      index.build(sliceBudget());
    } else keepInLine(index, synced.current, items);
    synced.current = items;
  }, [index, items]);
  const indexing = index.building();

  useEffect(() => {
    if (!indexing) return;
    let timer: ReturnType<typeof setTimeout>;
    const part = () => {
      const done = index.build(sliceBudget());
      if (done || drawEachPart.current) setProgress((count) => count + 1);
      if (!done) timer = setTimeout(part, 0);
    };
    timer = setTimeout(part, 0);
    return () => clearTimeout(timer);
  }, [index, items, indexing]);

  return { index, items, indexing, progress };
}
