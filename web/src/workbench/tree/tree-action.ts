import { thrownMessage } from "@velorn/shared";
import type { ToastFunction } from "../../design/Toast";

/** When the engine declines a duplicate: the item is gone or can't be read. */
export const CANT_DUPLICATE = "This item can't be duplicated.";

/**
 * Runs a tree action from an event handler, where a throw would reach nothing the user sees: a failure
 * becomes a message ("Couldn't move the item: …") and the action counts as not done (undefined).
 */
export function runTreeAction<T>(toast: ToastFunction, failure: string, action: () => T): T | undefined {
  try {
    return action();
  } catch (error) {
    toast(`${failure}: ${thrownMessage(error)}`, "danger");
    return undefined;
  }
}
