import { ZodError } from "zod";
import { describe, expect, it } from "vitest";
import { ApiError, networkError } from "../api/api-error";
import { authErrorMessage } from "./auth-error-message";

describe("authErrorMessage", () => {
  it.each([
    ["a plain error", new Error("boom"), "Something went wrong. Please try again."],
    ["a reply that failed its schema", new ZodError([]), "Something went wrong. Please try again."],
    ["no server reached", networkError(new TypeError("Failed to fetch")), "Can't reach Velorn servers. Check your connection."],
    ["a rate limit of 61 s", new ApiError(429, "RATE_LIMITED", "slow", { retryAfterSec: 61 }), "Too many attempts. Try again in 2 minutes."],
    ["a rate limit of 30 s", new ApiError(429, "RATE_LIMITED", "slow", { retryAfterSec: 30 }), "Too many attempts. Try again in 1 minute."],
    ["a rate limit without a number", new ApiError(429, "RATE_LIMITED", "slow", { retryAfterSec: "soon" }), "Too many attempts. Try again in 1 minute."],
    ["a resend cooldown of 600 s", new ApiError(429, "OTP_RESEND_COOLDOWN", "wait", { retryAfterSec: 600 }), "Too many attempts. Try again in 10 minutes."],
    ["wrong credentials", new ApiError(401, "INVALID_CREDENTIALS", "Bad login"), "Incorrect email or password."],
    ["another code", new ApiError(409, "EMAIL_TAKEN", "That email is already registered."), "That email is already registered."],
    ["another code without a message", new ApiError(500, "SERVER_ERROR", ""), "Something went wrong. Please try again."],
  ])("for %s", (_case, error, text) => {
    expect(authErrorMessage(error)).toBe(text);
  });
});
