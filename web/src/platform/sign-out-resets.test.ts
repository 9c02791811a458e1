import { describe, expect, it, vi } from "vitest";
import { authStore } from "../account/auth-store";
import { endSession } from "../account/session-end";
import { registerSignOutReset } from "./sign-out-resets";

describe("sign-out resets", () => {
  it("all run when the server ends the session, even after one of them fails, and the session still ends", () => {
    const ran: string[] = [];
    const report = vi.spyOn(console, "error").mockImplementation(() => undefined);
    registerSignOutReset("first test owner", () => ran.push("first"));
    registerSignOutReset("failing test owner", () => {
      throw new Error("cannot reset");
    });
    registerSignOutReset("last test owner", () => ran.push("last"));
    // Registering an owner again replaces its reset instead of adding a second one.
    registerSignOutReset("first test owner", () => ran.push("first again"));

    endSession();

    expect(ran).toEqual(["first again", "last"]);
    expect(report).toHaveBeenCalledWith("Sign-out reset of failing test owner failed", expect.any(Error));
    expect(authStore.getState()).toMatchObject({ status: "signedOut", sessionEnded: true });
  });
});
