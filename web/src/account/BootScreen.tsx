import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { Spinner } from "../design/Spinner";
import { authStore } from "./auth-store";
import { bootSession } from "./boot-session";
import "./BootScreen.css";

export function BootScreen() {
  const status = useStore(authStore, (state) => state.status);
  const navigate = useNavigate();

  useEffect(() => {
    if (status === "booting") void bootSession();
    else navigate(status === "signedIn" ? "/home" : "/sign-in", { replace: true });
  }, [status, navigate]);

  return (
    <main className="vn-boot-screen" data-testid="boot-screen">
      <Spinner size={24} />
    </main>
  );
}
