import { useEffect } from "react";
import { useStore } from "zustand";
import { encryptionNoticeStore, takeEncryptionWarnings } from "../crypto/encryption-notices";
import { useToast } from "../design/Toast";

/** Shows the encryption layer's warnings as toasts, each once. */
export function EncryptionNoticeWatcher() {
  const waiting = useStore(encryptionNoticeStore, (state) => state.warnings.length);
  const toast = useToast();

  useEffect(() => {
    for (const warning of takeEncryptionWarnings()) toast(warning, "warning");
  }, [waiting, toast]);

  return null;
}
