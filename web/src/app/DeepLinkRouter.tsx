import { useEffect, useRef } from "react";
import { useNavigate } from "react-router-dom";
import { useBridge } from "../platform/bridge-context";
import { routeDeepLink } from "./deep-link-routing";

export function DeepLinkRouter() {
  const bridge = useBridge();
  const navigate = useNavigate();
  // Links resolve asynchronously; by then the router may hand out a newer navigate function.
  const latestNavigate = useRef(navigate);
  latestNavigate.current = navigate;

  useEffect(() => {
    let mounted = true;
    let unsubscribe: (() => void) | undefined;
    const targets = { bridge, navigate: (path: string) => latestNavigate.current(path) };
    bridge.deepLinks
      .listen((url) => void routeDeepLink(url, targets))
      .then(
        (stop) => {
          if (mounted) unsubscribe = stop;
          else stop();
        },
        () => {},
      );
    return () => {
      mounted = false;
      unsubscribe?.();
    };
  }, [bridge]);

  return null;
}
