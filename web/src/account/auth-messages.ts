import { PASSWORD_CHECKLIST } from "./field-rules";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Whole minutes, a colon, the seconds in two digits: 1:00, 0:09. */
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.ceil(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The texts of the signed-out screens. */
export const authMessages = {
  appName: "Velorn",
  network: "Can't reach Velorn servers. Check your connection.",
  rateLimited: (n: number) => `Too many attempts. Try again in ${plural(n, "minute", "minutes")}.`,
  sessionEnded: "Your session has ended. Please sign in again.",
  generic: "Something went wrong. Please try again.",
  signIn: {
    title: "Sign in to Velorn",
    email: "Email",
    password: "Password",
    submit: "Sign in",
    forgot: "Forgot password?",
    noAccount: "Don't have an account?",
    create: "Create one",
    invalidEmail: "Enter a valid email address",
    passwordRequired: "Enter your password",
    wrong: "Incorrect email or password.",
    sentCode: "We sent a verification code to your email.",
    google: "Continue with Google",
    github: "Continue with GitHub",
    passkey: "Sign in with a passkey",
    or: "or",
    waitingTitle: "Continue in your browser",
    waitingBody: "Finish signing in on the page that opened in your browser. You will come back here automatically.",
    completing: "Signing you in…",
    openAgain: "Open browser again",
    cancel: "Cancel",
    browserFailed: "That sign-in didn’t complete. Please try again.",
  },
  mfa: {
    title: "Two-factor authentication",
    subtitle: (email: string) => `Enter the 6-digit code from your authenticator app for ${email}.`,
    recoverySubtitle: "Enter one of your recovery codes. Each code works once.",
    emailSubtitle: (email: string) => `We emailed a 6-digit code to ${email}.`,
    recoveryCode: "Recovery code",
    verify: "Verify",
    useRecovery: "Use a recovery code",
    useApp: "Use your authenticator app",
    emailMe: "Email me a code",
    emailOff: "E-mailed codes are off after a password reset; use your authenticator app or a recovery code.",
    resendIn: (time: string) => `Resend in ${time}`,
    back: "Back to sign in",
  },
  signUp: {
    title: "Create your account",
    firstName: "First name",
    lastName: "Last name",
    optional: "Optional",
    usernameTaken: "This username is already taken",
    submit: "Create account",
    haveAccount: "Already have an account?",
    signIn: "Sign in",
    rules: PASSWORD_CHECKLIST.map(({ text }) => text),
  },
  verify: {
    title: "Check your email",
    sentTo: "We sent a 6-digit code to",
    submit: "Verify",
    didntGet: "Didn't get it?",
    resend: "Resend code",
    resendIn: (time: string) => `Resend code (in ${time})`,
    wrongEmail: "Wrong email? Go back",
    incorrect: (n: number) => `That code is incorrect. ${plural(n, "attempt", "attempts")} left.`,
    expired: "This code has expired. Request a new one.",
    newCode: "New code sent.",
    password: "Password",
    passwordHint: "Enter the password you chose when you signed up.",
  },
  forgot: {
    title: "Reset your password",
    description: "Enter your account's email and we'll send you a code.",
    submit: "Send reset code",
    back: "Back to sign in",
    sent: "If an account exists for that email, we sent a code.",
  },
  reset: {
    title: "Set a new password",
    newPassword: "New password",
    submit: "Reset password",
    done: "Password updated. Sign in with your new password.",
  },
  boot: {
    offline: "Can't reach Velorn servers.",
    retry: "Retry",
  },
} as const;
