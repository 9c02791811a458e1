import * as RadixToast from "@radix-ui/react-toast";
import { X } from "lucide-react";
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { IconButton } from "./IconButton";
import { appendToast, toastDuration, type ToastItem } from "./toast-queue";
import type { ToastTone } from "./tone";
import "./Toast.css";

export type ToastFunction = (message: string, tone?: ToastTone) => void;

const ToastContext = createContext<ToastFunction | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const nextId = useRef(1);

  const toast = useCallback<ToastFunction>((message, tone = "info") => {
    const item = { id: nextId.current++, tone, message };
    setToasts((shown) => appendToast(shown, item));
  }, []);

  const remove = (id: number) => setToasts((shown) => shown.filter((item) => item.id !== id));

  return (
    <ToastContext.Provider value={toast}>
      <RadixToast.Provider swipeDirection="right">
        {children}
        {toasts.map((item) => (
          <RadixToast.Root
            key={item.id}
            className={`vn-toast vn-toast--${item.tone}`}
            duration={toastDuration(item.tone)}
            data-testid="toast"
            data-tone={item.tone}
            onOpenChange={(open) => {
              if (!open) remove(item.id);
            }}
          >
            <RadixToast.Description className="vn-toast__message">{item.message}</RadixToast.Description>
            <RadixToast.Close asChild>
              <IconButton label="Dismiss" icon={<X size={14} />} tooltip={false} />
            </RadixToast.Close>
          </RadixToast.Root>
        ))}
        <RadixToast.Viewport className="vn-toast__viewport" />
      </RadixToast.Provider>
    </ToastContext.Provider>
  );
}

export function useToast(): ToastFunction {
  const toast = useContext(ToastContext);
  if (!toast) throw new Error("useToast must be used inside <ToastProvider>");
  return toast;
}
