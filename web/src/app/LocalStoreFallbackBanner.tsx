import { useStore } from "zustand";
import { Banner } from "../design/Banner";
import { localStoreFallbackStore } from "../platform/local-store";
import "./LocalStoreFallbackBanner.css";

/** Stays up for the whole session in which offline data lives in memory only. */
export function LocalStoreFallbackBanner() {
  const reason = useStore(localStoreFallbackStore, (state) => state.reason);
  if (reason === null) return null;
  return (
    <div className="vn-local-store-fallback">
      <Banner tone="warning" title="Offline data is off for this session" testId="local-store-fallback-banner">
        The local database could not be opened ({reason}). Edits still sync while you are online, but edits not
        yet sent and this session's request history will be lost when Velorn closes.
      </Banner>
    </div>
  );
}
