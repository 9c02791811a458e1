/** The tones of toasts and banners. */
export type ToastTone = "info" | "success" | "warning" | "danger";
