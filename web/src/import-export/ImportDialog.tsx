import type { ImportReader } from "@velorn/shared";
import { thrownMessage } from "@velorn/shared";
import { Upload } from "lucide-react";
import { useEffect, useRef, useState, type DragEvent } from "react";
import { useStore } from "zustand";
import { getServices } from "../api/services";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { Dialog } from "../design/Dialog";
import { Spinner } from "../design/Spinner";
import { Tabs } from "../design/Tabs";
import { useToast } from "../design/Toast";
import { createImportReading } from "../import/import-reader";
import { listenForDroppedFiles, type DroppedFile } from "../platform/dropped-files";
import { dialogActions, dialogsStore } from "../settings/dialogs-store";
import { useWorkbench } from "../workbench/workbench-context";
import { tabActions } from "../workspace/tabs-store";
import {
  countOf,
  FILE_TOO_LARGE_MESSAGE,
  fileEntryKey,
  importOutcome,
  itemsToCreate,
  MAX_IMPORT_FILE_BYTES,
  PASTED_TEXT_KEY,
  PASTED_TEXT_SOURCE,
  readImportEntry,
  readImportFile,
  unlockImportEntry,
  type ImportEntry,
} from "./import-entries";
import { importIntoWorkspace, ImportInterruptedError } from "./import-into-workspace";
import { ImportEntryRow } from "./ImportEntryRow";
import "./import-export.css";

type SourceTab = "file" | "text";

/** Typing pauses this long before the text is read: a pasted document is not parsed once per key. */
export const PASTE_READ_DELAY_MS = 400;
export const IMPORT_FILE_SUFFIXES = ".json,.yaml,.yml,.txt,.sh";
export const DROPPED_SOURCE = "Dropped item";
export const UNREADABLE_DROP_MESSAGE = "The dropped item couldn’t be read here. Use Choose files to pick it instead.";
export const DROP_TOO_LARGE_MESSAGE = "Not read: the dropped files together are larger than 100 MB.";
export const VIEWER_WARNING = "You can view this workspace but not add to it.";

/**
 * A drag carries files when it says so; a file dragged from the desktop's file manager shows, while it
 * is dragged, only as a list of its address (the files themselves come with the drop).
 */
const DRAGGED_FILE_TYPES = new Set(["Files", "text/uri-list"]);

let pageReader: ImportReader | null = null;
/** One reader (and so one worker) for the page, made when the dialog is first used. */
function importReader(): ImportReader {
  pageReader ??= createImportReading();
  return pageReader;
}

export function ImportDialog() {
  const open = useStore(dialogsStore, (state) => state.importOpen);
  // Mounted only while open, so every opening starts from nothing.
  return open ? <OpenImportDialog /> : null;
}

function OpenImportDialog() {
  const { workspace, store, userId, canEditItems } = useWorkbench();
  const toast = useToast();
  const [tab, setTab] = useState<SourceTab>("file");
  const [entries, setEntries] = useState<ImportEntry[]>([]);
  const [text, setText] = useState("");
  const [dragging, setDragging] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [passphrases, setPassphrases] = useState<Record<string, string>>({});
  const [unlocking, setUnlocking] = useState<string | null>(null);
  const [reading, setReading] = useState(0);
  const [stopped, setStopped] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement | null>(null);
  // Bumped whenever the list is cleared, so that reads started before no longer land in it.
  const generation = useRef(0);
  // Files are read one after another, in the order dropped or chosen, across drops.
  const fileQueue = useRef<Promise<void>>(Promise.resolve());
  const pasteNow = useRef(false);

  const busy = progress !== null;
  const readyEntries = entries.filter((entry) => entry.state === "ready");

  const clearEntries = () => {
    generation.current += 1;
    setEntries([]);
    setPassphrases({});
    setReading(0);
    setStopped(null);
  };

  // The pasted text becomes one entry once typing pauses (at once after a paste), or none when blank.
  useEffect(() => {
    if (tab !== "text") return;
    const current = ++generation.current;
    setStopped(null);
    if (text.trim() === "") {
      setEntries([]);
      setReading(0);
      return;
    }
    const delay = pasteNow.current ? 0 : PASTE_READ_DELAY_MS;
    pasteNow.current = false;
    const timer = setTimeout(() => {
      setReading(1);
      void readImportEntry(PASTED_TEXT_KEY, PASTED_TEXT_SOURCE, text, importReader()).then((entry) => {
        if (generation.current !== current) return;
        setEntries([entry]);
        setReading(0);
      });
    }, delay);
    return () => clearTimeout(timer);
  }, [text, tab]);

  const switchTab = (next: SourceTab) => {
    if (next === tab || busy) return;
    clearEntries();
    setText("");
    setTab(next);
  };

  /** Lists one entry per file, read one after another in the given order, across drops and choices. */
  const addEntries = <T extends Pick<File, "name" | "size">>(files: readonly T[], read: (file: T, key: string) => Promise<ImportEntry>) => {
    if (files.length === 0) return;
    const current = generation.current;
    const now = Date.now();
    setReading((count) => count + files.length);
    files.forEach((file, position) => {
      fileQueue.current = fileQueue.current.then(async () => {
        const entry = await read(file, fileEntryKey(file, position, now));
        if (generation.current !== current) return;
        setEntries((listed) => [...listed, entry]);
        setReading((count) => Math.max(0, count - 1));
      });
    });
  };
  const addFiles = (files: readonly File[]) => addEntries(files, (file, key) => readImportFile(file, key, importReader()));
  const addUnreadableDrop = () =>
    setEntries((listed) => [...listed, { key: `drop-${Date.now()}-${listed.length}`, source: DROPPED_SOURCE, state: "error", error: UNREADABLE_DROP_MESSAGE }]);
  // Files the host read for a drop on the zone; a drop that carried no local file says so.
  const addHostFiles = (files: readonly DroppedFile[]) => {
    if (files.length === 0) return addUnreadableDrop();
    addEntries(files, async (file, key): Promise<ImportEntry> => {
      if (file.text !== null) return readImportEntry(key, file.name, file.text, importReader());
      const error = file.leftOut ? DROP_TOO_LARGE_MESSAGE : file.size > MAX_IMPORT_FILE_BYTES ? FILE_TOO_LARGE_MESSAGE : UNREADABLE_DROP_MESSAGE;
      return { key, source: file.name, state: "error", error };
    });
  };

  // The host sends every drop's files to every listener; only the one that follows a drop on this zone is taken.
  const hostListens = useRef(false);
  const awaitingHostFiles = useRef(false);
  const onHostFiles = useRef(addHostFiles);
  onHostFiles.current = addHostFiles;
  useEffect(() => {
    let closed = false;
    let unsubscribe: (() => void) | null = null;
    void listenForDroppedFiles((files) => {
      if (!awaitingHostFiles.current) return;
      awaitingHostFiles.current = false;
      onHostFiles.current(files);
    }).then((off) => {
      if (closed) return off?.();
      unsubscribe = off;
      hostListens.current = off !== null;
    });
    return () => {
      closed = true;
      unsubscribe?.();
    };
  }, []);

  const dragHasFiles = (event: DragEvent) => [...event.dataTransfer.types].some((type) => DRAGGED_FILE_TYPES.has(type));
  const onDragOver = (event: DragEvent) => {
    if (!dragHasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = busy ? "none" : "copy";
    if (!dragging) setDragging(true);
  };
  const onDragLeave = (event: DragEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    if (!dragHasFiles(event)) return;
    event.preventDefault();
    setDragging(false);
    if (busy) return;
    const files = [...event.dataTransfer.files];
    if (files.length > 0) addFiles(files);
    // The web view hands over a file dragged from another application without its contents; the host reads it.
    else if (hostListens.current) awaitingHostFiles.current = true;
    else addUnreadableDrop();
  };

  const unlock = async (entry: ImportEntry) => {
    const passphrase = passphrases[entry.key] ?? "";
    if (entry.state !== "locked" || passphrase === "" || unlocking !== null) return;
    setUnlocking(entry.key);
    try {
      const opened = await unlockImportEntry(entry, passphrase, getServices().keyOps);
      setEntries((listed) => listed.map((each) => (each.key === entry.key ? opened : each)));
    } finally {
      setUnlocking(null);
    }
  };

  const runImport = async () => {
    if (busy || readyEntries.length === 0 || !canEditItems) return;
    const total = itemsToCreate(readyEntries);
    const place = { userId, workspaceId: workspace.id };
    setStopped(null);
    setProgress({ done: 0, total });
    let doneBefore = 0;
    let created = 0;
    let skipped = 0;
    let draftId: string | null = null;
    const finished = new Set<string>();
    try {
      for (const entry of readyEntries) {
        if (entry.state !== "ready") continue;
        const outcome = await importIntoWorkspace(store, entry.result, place, (done) => setProgress({ done: doneBefore + done, total }));
        created += outcome.created;
        skipped += outcome.skipped;
        if (outcome.draftId !== null) draftId = outcome.draftId;
        if (entry.result.kind !== "request") doneBefore += entry.result.items.length;
        finished.add(entry.key);
      }
    } catch (error) {
      const made = created + (error instanceof ImportInterruptedError ? error.created : 0);
      const message = thrownMessage(error);
      // What was imported leaves the list, so that trying again does not import it twice.
      setEntries((listed) => listed.filter((each) => !finished.has(each.key)));
      setStopped(`${countOf(made, "item")} created before the import stopped: ${message}`);
      setProgress(null);
      return;
    }
    if (draftId !== null) tabActions.activate(userId, workspace.id, draftId);
    const outcome = importOutcome(created, skipped, draftId !== null);
    toast(outcome.text, outcome.tone);
    dialogActions.close();
  };

  return (
    <Dialog
      open
      onOpenChange={(next) => !next && dialogActions.close()}
      title="Import"
      description="Postman collections and environments, OpenAPI 3, cURL, or a Velorn export."
      size="md"
      busy={busy}
      testId="import-dialog"
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={() => dialogActions.close()}>
            Cancel
          </Button>
          <Button
            variant="primary"
            loading={busy}
            disabled={readyEntries.length === 0 || !canEditItems}
            onClick={() => void runImport()}
            data-testid="import-submit"
          >
            Import
          </Button>
        </>
      }
    >
      <div className="vn-import">
        {!canEditItems && (
          <Banner tone="warning" testId="import-viewer-warning">
            {VIEWER_WARNING}
          </Banner>
        )}
        <Tabs<SourceTab>
          value={tab}
          onChange={switchTab}
          ariaLabel="Import from"
          items={[
            { value: "file", label: "File", testId: "import-tab-file" },
            { value: "text", label: "Raw text", testId: "import-tab-text" },
          ]}
        />
        {tab === "file" ? (
          <div
            className={dragging ? "vn-import__drop vn-import__drop--over" : "vn-import__drop"}
            data-testid="import-drop"
            data-dragging={dragging || undefined}
            onDragEnter={onDragOver}
            onDragOver={onDragOver}
            onDragLeave={onDragLeave}
            onDrop={onDrop}
          >
            <Upload size={24} className="vn-import__drop-icon" aria-hidden="true" />
            <span>Drop files here</span>
            <Button size="sm" disabled={busy} onClick={() => fileInput.current?.click()} data-testid="import-choose">
              Choose files
            </Button>
            <input
              ref={fileInput}
              type="file"
              multiple
              hidden
              accept={IMPORT_FILE_SUFFIXES}
              data-testid="import-file-input"
              onChange={(event) => {
                addFiles([...(event.target.files ?? [])]);
                // The same file can then be chosen again.
                event.target.value = "";
              }}
            />
          </div>
        ) : (
          <textarea
            className="vn-import__text"
            data-testid="import-raw-text"
            aria-label="Text to import"
            // Choosing this tab is choosing to paste.
            autoFocus
            placeholder="Paste a cURL command, or Postman / OpenAPI JSON or YAML"
            spellCheck={false}
            value={text}
            disabled={busy}
            onPaste={() => (pasteNow.current = true)}
            onChange={(event) => setText(event.target.value)}
          />
        )}
        {stopped !== null && (
          <Banner tone="danger" testId="import-stopped">
            {stopped}
          </Banner>
        )}
        {(entries.length > 0 || reading > 0) && (
          <ul className="vn-import__preview" data-testid="import-preview">
            {entries.map((entry, index) => (
              <ImportEntryRow
                key={entry.key}
                entry={entry}
                index={index}
                passphrase={passphrases[entry.key] ?? ""}
                unlocking={unlocking === entry.key}
                onPassphraseChange={(value) => setPassphrases((typed) => ({ ...typed, [entry.key]: value }))}
                onUnlock={() => void unlock(entry)}
              />
            ))}
            {reading > 0 && (
              <li className="vn-import__reading" data-testid="import-reading">
                <Spinner size={14} label="Reading" />
                Reading…
              </li>
            )}
          </ul>
        )}
        {progress !== null && (
          <div className="vn-import__progress">
            <progress data-testid="import-progress" aria-label="Import progress" max={Math.max(1, progress.total)} value={progress.done} />
            <span>
              {progress.done} of {countOf(progress.total, "item")}
            </span>
          </div>
        )}
      </div>
    </Dialog>
  );
}
