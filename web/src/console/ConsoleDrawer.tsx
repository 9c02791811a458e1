import { Ban, ChevronDown, ChevronRight, X } from "lucide-react";
import { useLayoutEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { IconButton } from "../design/IconButton";
import { joinClasses } from "../design/join-classes";
import { MethodBadge } from "../design/MethodBadge";
import { clearConsole, consoleStore, toggleConsole, type ConsoleEntry } from "./console-store";
import { formatConsoleTime } from "./console-time";
import "./console.css";

/** Closer to the end than this, new entries keep the list at its end; further up, the view stays put. */
export const CONSOLE_STICK_PX = 80;

type RequestEntry = Extract<ConsoleEntry, { kind: "request" }>;

function HeaderLines({ title, headers }: { title: string; headers: RequestEntry["requestHeaders"] }) {
  return (
    <div className="vn-console__section">
      <div className="vn-console__section-title">{title}</div>
      {headers.map((header, index) => (
        <div key={index} className="vn-console__header-line">
          <span className="vn-console__header-name">{header.name}:</span> {header.value}
        </div>
      ))}
    </div>
  );
}

function BodySection({ title, body }: { title: string; body: string }) {
  return (
    <div className="vn-console__section">
      <div className="vn-console__section-title">{title}</div>
      <pre className="vn-console__body">{body}</pre>
    </div>
  );
}

function RequestLine({ entry }: { entry: RequestEntry }) {
  const [expanded, setExpanded] = useState(false);
  const bad = entry.error !== undefined || (entry.status ?? 0) >= 400;
  return (
    <div className="vn-console__entry" data-testid={`console-request-${entry.id}`}>
      <button
        type="button"
        className="vn-console__line vn-console__line--request"
        aria-expanded={expanded}
        onClick={() => setExpanded((open) => !open)}
      >
        <span className="vn-console__chevron">{expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}</span>
        <MethodBadge method={entry.method} fixedWidth={false} short={false} />
        <span className="vn-console__url">{entry.url}</span>
        {entry.source !== undefined && <span className="vn-console__source">{entry.source}</span>}
        <span className={joinClasses("vn-console__status", bad ? "vn-console__status--bad" : "vn-console__status--good")} data-tone={bad ? "bad" : "good"}>
          {entry.error ?? entry.status}
        </span>
        {entry.durationMs !== undefined && <span className="vn-console__duration">{Math.round(entry.durationMs)} ms</span>}
        <span className="vn-console__time">{formatConsoleTime(entry.ts)}</span>
      </button>
      {expanded && (
        <div className="vn-console__details">
          <HeaderLines title="Request Headers" headers={entry.requestHeaders} />
          {entry.requestBody !== undefined && <BodySection title="Request Body" body={entry.requestBody} />}
          {entry.responseHeaders !== undefined && <HeaderLines title="Response Headers" headers={entry.responseHeaders} />}
          {entry.responseBody !== undefined && <BodySection title="Response Body" body={entry.responseBody} />}
        </div>
      )}
    </div>
  );
}

function TextLine({ entry }: { entry: Exclude<ConsoleEntry, RequestEntry> }) {
  const level = entry.kind === "log" ? entry.level : "error";
  return (
    <div className={`vn-console__line vn-console__line--${level}`} data-testid={`console-${entry.kind}-${entry.id}`} data-level={level}>
      <span className="vn-console__text">{entry.text}</span>
      <span className="vn-console__source">{entry.source}</span>
      <span className="vn-console__time">{formatConsoleTime(entry.ts)}</span>
    </div>
  );
}

/** Every exchange and script line of this run, under the editor area. */
export function ConsoleDrawer() {
  const items = useStore(consoleStore, (state) => state.items);
  const list = useRef<HTMLDivElement | null>(null);
  // Whether the view was near its end before the latest entries came; kept up to date by scrolling.
  const atEnd = useRef(true);

  useLayoutEffect(() => {
    const element = list.current;
    if (element && atEnd.current) element.scrollTop = element.scrollHeight;
  }, [items]);

  return (
    <section className="vn-console" aria-label="Console" data-testid="console-drawer">
      <div className="vn-console__toolbar">
        <span className="vn-console__title">Console</span>
        <span className="vn-console__actions">
          <IconButton label="Clear console" data-testid="console-clear" icon={<Ban size={14} />} onClick={clearConsole} />
          <IconButton label="Close console" data-testid="console-close" icon={<X size={14} />} onClick={() => toggleConsole(false)} />
        </span>
      </div>
      <div
        ref={list}
        className="vn-console__list"
        role="log"
        aria-label="Console output"
        onScroll={(event) => {
          const element = event.currentTarget;
          atEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight < CONSOLE_STICK_PX;
        }}
      >
        {items.length === 0 ? (
          <div className="vn-console__empty" data-testid="console-empty">
            Requests you send and script output (console.log) show up here.
          </div>
        ) : (
          items.map((entry) => (entry.kind === "request" ? <RequestLine key={entry.id} entry={entry} /> : <TextLine key={entry.id} entry={entry} />))
        )}
      </div>
    </section>
  );
}
