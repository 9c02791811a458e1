import { z } from "zod";
import { boundedText, utf16Length } from "./fields";

/** Names nobody may register. */
export const reservedUsernames: readonly string[] = [
  "admin",
  "administrator",
  "api",
  "velorn",
  "help",
  "me",
  "null",
  "root",
  "support",
  "system",
  "undefined",
];

const EMAIL_ADDRESS =
  /^(?:[A-Za-z0-9_'+\-]+\.)*[A-Za-z0-9_'+\-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9\-]*\.)+[A-Za-z]{2,}$/;
const USERNAME = /^[a-z](?:[a-z0-9_]|\.(?!\.))*[a-z0-9_]$/;
const SIX_DIGITS = /^[0-9]{6}$/;

export const Email = z.string().trim().toLowerCase().regex(EMAIL_ADDRESS, "Enter a valid email address").check(utf16Length({ max: 254 }));

export const FirstName = z.string().trim().check(utf16Length({ min: 1, max: 50, tooShort: "Enter your first name" }));

export const LastName = z.string().trim().check(utf16Length({ max: 50 }));

/** Rules in the order their messages are offered; forms show the first one that fails. */
export const Username = z
  .string()
  .trim()
  .toLowerCase()
  .check(
    utf16Length({
      min: 3,
      max: 30,
      tooShort: "Username must be at least 3 characters",
      tooLong: "Username must be at most 30 characters",
    }),
  )
  .regex(/^[a-z]/, "Must start with a letter")
  .regex(/^[a-z0-9_.]*$/, "Use only letters, numbers, _ and .")
  .refine((name) => !name.includes(".."), "Can't contain two dots in a row")
  .refine((name) => !name.endsWith("."), "Can't end with a dot")
  .regex(USERNAME, "Invalid username")
  .refine((name) => !reservedUsernames.includes(name), "This username is reserved");

/** A new password as sent; strength is judged by the forms and the server. */
export const Password = boundedText({ min: 1, max: 1_024 });

const sixDigitCode = z.string().regex(SIX_DIGITS, "Enter the 6-digit code");

/** The code sent by e-mail. */
export const OtpCode = sixDigitCode;

/** The code shown by an authenticator app. */
export const TotpCode = sixDigitCode;

export const RecoveryCode = z
  .string()
  .trim()
  .toLowerCase()
  .regex(/^[a-z2-7]{4}-[a-z2-7]{4}$/, "Enter a recovery code like abcd-efgh");
