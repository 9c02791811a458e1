import type { Platform, SessionDto, UserDto } from "@velorn/shared";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { authErrorMessage } from "../auth-error-message";
import { authStore } from "../auth-store";
import { useStore } from "zustand";

export const RECOVERY_CODES_FILE_NAME = "velorn-recovery-codes.txt";

export const PLATFORM_LABELS: Record<Platform, string> = {
  macos: "macOS",
  windows: "Windows",
  linux: "Linux",
  ios: "iOS",
  android: "Android",
  web: "Browser",
};

/** The signed-in user, which every section of these panes shows and changes. */
export function useSignedInUser(): UserDto | null {
  return useStore(authStore, (state) => state.user);
}

export const setSignedInUser = (user: UserDto): void => authStore.setState({ user });

/** Fetches the user afresh into the session state, so that its flags follow a change. */
export async function refreshMe(): Promise<void> {
  setSignedInUser(await getServices().api.me.get());
}

/** The section's own sentence for a wrong password or code; every other failure's usual text. */
export function credentialErrorText(error: unknown, text: string): string {
  return isApiError(error, "INVALID_CREDENTIALS") ? text : authErrorMessage(error);
}

const SHORT_DATE = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" });

/** The local date in the system's locale, or "Never" when there is none. */
export function formatShortDate(iso: string | null | undefined): string {
  return iso ? SHORT_DATE.format(new Date(iso)) : "Never";
}

/** The text of the recovery-code file: a heading, a reminder, a blank line, one code a line; LF endings. */
export function recoveryCodesFileText(codes: readonly string[]): string {
  return ["Velorn recovery codes", "Each code works once.", "", ...codes].map((line) => `${line}\n`).join("");
}

const TOTP_CODE = /^\d{6}$/;
const RECOVERY_CODE = /^[a-z2-7]{4}-[a-z2-7]{4}$/i;

/** An authenticator code or a recovery code, as typed; either letter case. */
export const isSecondFactorCode = (typed: string): boolean => TOTP_CODE.test(typed.trim()) || RECOVERY_CODE.test(typed.trim());

export interface ProfileDraft {
  firstName: string;
  lastName: string;
  username: string;
}

/** Only the names that differ from the user's, as the server takes them. */
export function profileChanges(user: UserDto, draft: ProfileDraft): Partial<ProfileDraft> {
  const changes: Partial<ProfileDraft> = {};
  const firstName = draft.firstName.trim();
  const lastName = draft.lastName.trim();
  const username = draft.username.trim().toLowerCase();
  if (firstName !== user.firstName) changes.firstName = firstName;
  if (lastName !== user.lastName) changes.lastName = lastName;
  if (username !== user.username) changes.username = username;
  return changes;
}

/** This device's session first, then the most recently used. */
export function orderSessions(sessions: readonly SessionDto[]): SessionDto[] {
  return [...sessions].sort((a, b) => {
    if (a.current !== b.current) return a.current ? -1 : 1;
    return a.lastUsedAt < b.lastUsedAt ? 1 : a.lastUsedAt > b.lastUsedAt ? -1 : 0;
  });
}

export const isBrowserSession = (session: SessionDto): boolean => session.web || session.device.platform === "web";

/** The line under a session's device name. */
export function sessionDetails(session: SessionDto): string {
  const { platform, appVersion } = session.device;
  const version = platform === "web" ? "" : ` · v${appVersion}`;
  return `${PLATFORM_LABELS[platform]}${version} · Last active ${formatShortDate(session.lastUsedAt)} · Signed in ${formatShortDate(session.createdAt)}`;
}

export const revokeOthersMessage = (n: number): string =>
  `${n} other session${n === 1 ? "" : "s"} will be signed out. This device stays signed in.`;

/** The page in the browser where a passkey is added, signed in through the one-time code. */
export const addPasskeyPageUrl = (handoffCode: string): string =>
  `${new URL("/auth/passkeys/new", API_BASE_URL).toString()}?handoff=${encodeURIComponent(handoffCode)}`;
