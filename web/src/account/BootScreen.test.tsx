import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { MemoryRouter } from "react-router-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { authStore, initialAuthState } from "./auth-store";
import { BOOT_OFFLINE_MESSAGE, BootScreen } from "./BootScreen";

const bootSession = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("./boot-session", () => ({ bootSession }));

function renderBootScreen() {
  return render(
    <MemoryRouter>
      <BootScreen />
    </MemoryRouter>,
  );
}

describe("the boot screen", () => {
  beforeEach(() => {
    authStore.setState(initialAuthState());
    bootSession.mockClear();
  });

  it("starts the session and shows only a spinner while it runs", () => {
    renderBootScreen();
    expect(bootSession).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByTestId("boot-retry")).toBeNull();
  });

  // The page runs in strict mode, which in development runs every effect a second time.
  it("starts the session once where effects run twice", () => {
    render(
      <StrictMode>
        <MemoryRouter>
          <BootScreen />
        </MemoryRouter>
      </StrictMode>,
    );
    expect(bootSession).toHaveBeenCalledTimes(1);
  });

  it("says the server cannot be reached and starts again on Retry", () => {
    renderBootScreen();
    act(() => authStore.setState({ bootError: "network" }));
    expect(screen.getByRole("alert").textContent).toContain(BOOT_OFFLINE_MESSAGE);
    fireEvent.click(screen.getByTestId("boot-retry"));
    expect(screen.getByTestId("boot-retry").textContent).toBe("Retry");
    expect(bootSession).toHaveBeenCalledTimes(2);
  });
});
