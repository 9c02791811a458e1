/** What the host can do; screens ask this before they offer a host-dependent control. */
export interface HostCapabilities {
  webApp: boolean;
  canDisableSsl: boolean;
  canControlRedirects: boolean;
  canSetForbiddenHeaders: boolean;
  readsAllResponseHeaders: boolean;
  canReadFilePaths: boolean;
}

export const DESKTOP_CAPABILITIES: Readonly<HostCapabilities> = Object.freeze({
  webApp: false,
  canDisableSsl: true,
  canControlRedirects: true,
  canSetForbiddenHeaders: true,
  readsAllResponseHeaders: true,
  canReadFilePaths: true,
});
