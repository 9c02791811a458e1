import * as Switch from "@radix-ui/react-switch";
import { useId, type ReactNode } from "react";
import { useBridge } from "../platform/bridge-context";
import { settingsActions, useSettings } from "./settings-store";
import { TimeoutField } from "./TimeoutField";

interface SettingRowProps {
  id: string;
  label: string;
  description: string;
  control: ReactNode;
}

function SettingRow({ id, label, description, control }: SettingRowProps) {
  return (
    <div className="vn-setting-row">
      <div className="vn-setting-row__text">
        <label htmlFor={id} className="vn-setting-row__label">
          {label}
        </label>
        <p id={`${id}-description`} className="vn-setting-row__description">
          {description}
        </p>
      </div>
      <div className="vn-setting-row__control">{control}</div>
    </div>
  );
}

export function RequestDefaultsSection() {
  const { canDisableSsl } = useBridge().capabilities;
  const requests = useSettings((settings) => settings.requests);
  const ids = useId();
  const timeoutId = `${ids}-timeout`;
  const sslId = `${ids}-ssl`;
  const historyId = `${ids}-history`;

  return (
    <section className="vn-settings-pane" data-testid="settings-requests">
      <h2 className="vn-settings-pane__heading">Requests</h2>
      <SettingRow
        id={timeoutId}
        label="Default request timeout (ms)"
        description="Used when a request doesn't set its own timeout. 30000 by default."
        control={
          <TimeoutField
            id={timeoutId}
            describedBy={`${timeoutId}-description`}
            value={requests.timeoutMs}
            onCommit={(timeoutMs) => settingsActions.setRequestDefaults({ timeoutMs })}
          />
        }
      />
      <SettingRow
        id={sslId}
        label="SSL certificate verification"
        description={
          "When off, no request verifies certificates (useful for self-signed local servers)." +
          (canDisableSsl ? "" : " Always on in the web app: the browser decides.")
        }
        control={
          <Switch.Root
            id={sslId}
            className="vn-switch"
            aria-describedby={`${sslId}-description`}
            data-testid="settings-default-ssl"
            checked={canDisableSsl ? requests.verifySsl : true}
            disabled={!canDisableSsl}
            onCheckedChange={(verifySsl) => settingsActions.setRequestDefaults({ verifySsl })}
          >
            <Switch.Thumb className="vn-switch__thumb" />
          </Switch.Root>
        }
      />
      <SettingRow
        id={historyId}
        label="Save responses in history"
        description="Keeps the first 64 KB of each response with its history entry, on this device only. When off, history keeps only the status, headers, size and time."
        control={
          <Switch.Root
            id={historyId}
            className="vn-switch"
            aria-describedby={`${historyId}-description`}
            data-testid="settings-history-responses"
            checked={requests.saveResponses}
            onCheckedChange={(saveResponses) => settingsActions.setRequestDefaults({ saveResponses })}
          >
            <Switch.Thumb className="vn-switch__thumb" />
          </Switch.Root>
        }
      />
    </section>
  );
}
