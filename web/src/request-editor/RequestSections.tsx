import type { HiddenHeader, RequestPayload, Scripts } from "@velorn/shared";
import { memo, type ReactNode } from "react";
import { useStore } from "zustand";
import { Tabs } from "../design/Tabs";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { BodyPanel } from "./panels/BodyPanel";
import { HeadersPanel } from "./panels/HeadersPanel";
import { ParamsPanel } from "./panels/ParamsPanel";
import type { RequestUpdate } from "./panels/request-update";
import { RequestSettingsPanel } from "./panels/RequestSettingsPanel";
import { sectionCounts, sectionOf, splitWarnings, type RequestSection } from "./request-sections";
import { ScriptsPanel, ScriptsTabLabel } from "./scripts/ScriptsPanel";
import { withParams } from "./url-edits";
import "./request-editor.css";

export interface RequestSectionsProps {
  tabId: string;
  workspaceId: string;
  request: RequestPayload;
  update: RequestUpdate;
  /** From the preview build; empty when it failed. */
  hidden: readonly HiddenHeader[];
  warnings: readonly string[];
  defaultTimeoutMs: number;
  /** The Authorization section's panel, which knows the item's inherited authentication. */
  authPanel: ReactNode;
}

const LABELS: Readonly<Record<Exclude<RequestSection, "scripts">, string>> = {
  params: "Params",
  auth: "Authorization",
  headers: "Headers",
  body: "Body",
  settings: "Settings",
};

const SECTIONS = ["params", "auth", "headers", "body", "scripts", "settings"] as const;

interface SectionTabsProps {
  tabId: string;
  section: RequestSection;
  params: number | undefined;
  headers: number | undefined;
  scripts: Scripts;
}

/** The strip of sections: drawn again when a count or the scripts' mark changes, not on every keystroke in a panel. */
const SectionTabs = memo(function SectionTabs({ tabId, section, params, headers, scripts }: SectionTabsProps) {
  const counts: Partial<Record<RequestSection, number>> = { params, headers };
  const items = SECTIONS.map((value) => ({
    value,
    label: value === "scripts" ? <ScriptsTabLabel scripts={scripts} /> : LABELS[value],
    count: counts[value],
    testId: `request-tab-${value}`,
  }));
  return <Tabs value={section} onChange={(value) => tabActions.setSubTab(tabId, value)} items={items} ariaLabel="Request sections" />;
});

export function RequestSections({ tabId, workspaceId, request, update, hidden, warnings, defaultTimeoutMs, authPanel }: RequestSectionsProps) {
  const section = sectionOf(useStore(tabsStore, (state) => state.subTabs[tabId]));
  const counts = sectionCounts(request, hidden);
  const split = splitWarnings(warnings);

  return (
    <div className="vn-request-sections">
      <SectionTabs tabId={tabId} section={section} params={counts.params} headers={counts.headers} scripts={request.scripts} />
      <div className="vn-request-sections__panel">
        {section === "params" && <ParamsPanel request={request} update={update} setParams={(rows) => update((current) => withParams(current, rows))} />}
        {section === "auth" && authPanel}
        {section === "headers" && <HeadersPanel request={request} update={update} hidden={hidden} warnings={split.headers} />}
        {section === "body" && <BodyPanel tabId={tabId} workspaceId={workspaceId} request={request} update={update} warnings={split.body} />}
        {section === "scripts" && <ScriptsPanel tabId={tabId} scripts={request.scripts} onChange={(scripts) => update({ scripts })} />}
        {section === "settings" && <RequestSettingsPanel request={request} update={update} defaultTimeoutMs={defaultTimeoutMs} />}
      </div>
    </div>
  );
}
