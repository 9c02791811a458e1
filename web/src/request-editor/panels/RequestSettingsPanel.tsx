import * as Switch from "@radix-ui/react-switch";
import type { RequestPayload, RequestSettings } from "@velorn/shared";
import { useId } from "react";
import { useBridge } from "../../platform/bridge-context";
import type { HostCapabilities } from "../../platform/host-capabilities";
import type { RequestUpdate } from "./request-update";
import { maxRedirectsFromEntry, requestTimeoutFromEntry } from "./settings-entries";
import "../../workbench/settings/SettingsDialog.css";
import "./panels.css";

export interface RequestSettingsPanelProps {
  request: RequestPayload;
  update: RequestUpdate;
  defaultTimeoutMs: number;
  readOnly?: boolean;
}

type SwitchField = "followRedirects" | "verifySsl" | "encodeUrl";

const SWITCHES: ReadonlyArray<{
  field: SwitchField;
  title: string;
  description: string;
  testId: string;
  needs?: keyof HostCapabilities;
}> = [
  {
    field: "followRedirects",
    title: "Automatically follow redirects",
    description: "Follow HTTP 3xx responses as redirects.",
    testId: "settings-follow-redirects",
    needs: "canControlRedirects",
  },
  {
    field: "verifySsl",
    title: "Enable SSL certificate verification",
    description: "Verify SSL certificates when sending a request.",
    testId: "settings-verify-ssl",
    needs: "canDisableSsl",
  },
  {
    field: "encodeUrl",
    title: "Encode URL automatically",
    description: "Percent-encode characters in the URL path and query.",
    testId: "settings-encode-url",
  },
];

export function RequestSettingsPanel({ request, update, defaultTimeoutMs, readOnly = false }: RequestSettingsPanelProps) {
  const { capabilities } = useBridge();
  const ids = useId();
  const { settings } = request;
  const setSettings = (patch: Partial<RequestSettings>) => update((current) => ({ ...current, settings: { ...current.settings, ...patch } }));

  return (
    <div className="vn-panel vn-request-settings" data-testid="request-settings">
      {SWITCHES.map(({ field, title, description, testId, needs }) => {
        const hostDecides = needs !== undefined && !capabilities[needs];
        const on = hostDecides || settings[field];
        const id = `${ids}-${field}`;
        return (
          <div key={field} className="vn-setting-row">
            <div className="vn-setting-row__text">
              <label htmlFor={id} className="vn-setting-row__label">
                {title}
              </label>
              <p id={`${id}-description`} className="vn-setting-row__description">
                {description}
                {on && " (default)"}
                {hostDecides && " Always on in the web app: the browser decides."}
              </p>
            </div>
            <Switch.Root
              id={id}
              className="vn-switch"
              aria-describedby={`${id}-description`}
              data-testid={testId}
              checked={on}
              disabled={readOnly || hostDecides}
              onCheckedChange={(checked) => setSettings({ [field]: checked })}
            >
              <Switch.Thumb className="vn-switch__thumb" />
            </Switch.Root>
          </div>
        );
      })}
      <div className="vn-setting-row">
        <div className="vn-setting-row__text">
          <label htmlFor={`${ids}-redirects`} className="vn-setting-row__label">
            Maximum number of redirects
          </label>
          <p id={`${ids}-redirects-description`} className="vn-setting-row__description">
            {`0–50 ${settings.maxRedirects === 10 ? "(default)" : ""}`.trimEnd()}
          </p>
        </div>
        <input
          id={`${ids}-redirects`}
          type="number"
          className="vn-settings-number"
          min={0}
          max={50}
          aria-describedby={`${ids}-redirects-description`}
          data-testid="settings-max-redirects"
          disabled={readOnly || !capabilities.canControlRedirects}
          value={settings.maxRedirects}
          onChange={(event) => {
            const maxRedirects = maxRedirectsFromEntry(event.target.value);
            if (maxRedirects !== null) setSettings({ maxRedirects });
          }}
        />
      </div>
      <div className="vn-setting-row">
        <div className="vn-setting-row__text">
          <label htmlFor={`${ids}-timeout`} className="vn-setting-row__label">
            Request timeout (ms)
          </label>
          <p id={`${ids}-timeout-description`} className="vn-setting-row__description">
            {`Leave empty to use the app default (${defaultTimeoutMs} ms).`}
          </p>
        </div>
        <input
          id={`${ids}-timeout`}
          type="number"
          className="vn-settings-number"
          min={1}
          max={600_000}
          placeholder={String(defaultTimeoutMs)}
          aria-describedby={`${ids}-timeout-description`}
          data-testid="settings-timeout"
          disabled={readOnly}
          value={settings.timeoutMs ?? ""}
          onChange={(event) => {
            const timeoutMs = requestTimeoutFromEntry(event.target.value);
            if (timeoutMs !== undefined) setSettings({ timeoutMs });
          }}
        />
      </div>
    </div>
  );
}
