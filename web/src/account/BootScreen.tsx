import { useLayoutEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { Spinner } from "../design/Spinner";
import { authMessages } from "./auth-messages";
import { authStore } from "./auth-store";
import { bootSession } from "./boot-session";
import "./BootScreen.css";

export const BOOT_OFFLINE_MESSAGE = authMessages.boot.offline;

export function BootScreen() {
  const status = useStore(authStore, (state) => state.status);
  const bootError = useStore(authStore, (state) => state.bootError);
  const navigate = useNavigate();
  // What stopped the start short of the session (the encryption library failing to load): the
  // screen's boundary shows it, and its Reload starts again.
  const [failure, setFailure] = useState<Error | null>(null);
  if (failure) throw failure;

  // Run in the commit, before the page asks for the window: the host answers calls in the order they
  // come, so the session's reads go ahead of the window's mapping and its first frame, and that frame
  // can already show the screen they lead to.
  // Once per status: the page runs in strict mode, whose development builds run an effect twice,
  // and a second start would read the stored session and renew it twice.
  const handled = useRef<typeof status | null>(null);
  useLayoutEffect(() => {
    if (handled.current === status) return;
    handled.current = status;
    if (status === "booting") bootSession().catch(setFailure);
    else navigate(status === "signedIn" ? "/home" : "/sign-in", { replace: true });
  }, [status, navigate]);

  return (
    <main className="vn-boot-screen" data-testid="boot-screen">
      {bootError === "network" ? (
        <div className="vn-boot-screen__notice">
          <Banner
            tone="danger"
            action={
              <Button size="sm" data-testid="boot-retry" onClick={() => bootSession().catch(setFailure)}>
                {authMessages.boot.retry}
              </Button>
            }
          >
            {BOOT_OFFLINE_MESSAGE}
          </Banner>
        </div>
      ) : (
        <Spinner size={24} />
      )}
    </main>
  );
}
