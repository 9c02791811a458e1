/**
 * The account password typed during the current sign-in or sign-up, held so that completing sign-up
 * can send it and encryption set-up can refuse a passphrase equal to it. Memory only: never stored,
 * never logged, and forgotten once encryption is set up, at sign-out and when the flow is left.
 */
let pending: string | null = null;

export function rememberPendingPassword(password: string): void {
  pending = password;
}

export function pendingPassword(): string | null {
  return pending;
}

export function forgetPendingPassword(): void {
  pending = null;
}
