import { act, fireEvent, render, screen } from "@testing-library/react";
import { RequestPayload } from "@velorn/shared";
import { v7 as uuidv7 } from "uuid";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetTabs, tabActions } from "../workspace/tabs-store";
import { useGuardedSignOut } from "./SignOutGuard";

const USER = "0190eeee-0000-7000-8000-0000000000d1";
let ws: string;

function Menu({ signOut }: { signOut: () => void }) {
  const { requestSignOut, confirmation } = useGuardedSignOut(signOut);
  return (
    <>
      <button onClick={requestSignOut}>Sign out</button>
      {confirmation}
    </>
  );
}

beforeEach(() => {
  resetTabs();
  ws = uuidv7();
});

describe("signing out", () => {
  it("goes at once when no tab holds unsaved changes, a blank new request included", () => {
    tabActions.openDraft(USER, ws);
    const signOut = vi.fn();
    render(<Menu signOut={signOut} />);
    fireEvent.click(screen.getByText("Sign out"));
    expect(signOut).toHaveBeenCalledOnce();
    expect(screen.queryByTestId("signout-unsaved")).toBeNull();
  });

  it.each([
    ["a new request with content", () => void tabActions.openDraft(USER, ws, { url: "https://api.test/typed" })],
    [
      "an edit of a saved request whose workspace is not open",
      () => {
        const item = uuidv7();
        tabActions.open(USER, ws, item);
        tabActions.setDraft(item, RequestPayload.parse({ url: "https://api.test/edited" }));
      },
    ],
  ])("asks first when a tab holds %s, and goes only when the user confirms", (_case, edit) => {
    edit();
    const signOut = vi.fn();
    render(<Menu signOut={signOut} />);
    fireEvent.click(screen.getByText("Sign out"));
    expect(screen.getByTestId("signout-unsaved").textContent).toContain("Some tabs have changes that aren’t saved yet.");
    expect(signOut).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("signout-unsaved-cancel"));
    expect(signOut).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Sign out"));
    act(() => fireEvent.click(screen.getByTestId("signout-unsaved-confirm")));
    expect(signOut).toHaveBeenCalledOnce();
  });
});
