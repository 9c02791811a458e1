import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { tellUnknownWorkspaceKey, unknownWorkspaceKeyMessage } from "../crypto/encryption-notices";
import { ToastProvider } from "../design/Toast";
import { TooltipProvider } from "../design/Tooltip";
import { EncryptionNoticeWatcher } from "./EncryptionNoticeWatcher";

const shown = () => screen.queryAllByTestId("toast").map((item) => [item.getAttribute("data-tone"), item.textContent]);

describe("the encryption notices", () => {
  it("show each warning once as a toast, also one told before the window was drawn", () => {
    tellUnknownWorkspaceKey("ws-1", "Team");
    const view = render(
      <TooltipProvider>
        <ToastProvider>
          <EncryptionNoticeWatcher />
        </ToastProvider>
      </TooltipProvider>,
    );
    expect(shown()).toEqual([["warning", unknownWorkspaceKeyMessage("ws-1", "Team")]]);
    act(() => tellUnknownWorkspaceKey("ws-2", null));
    expect(shown()).toEqual([
      ["warning", unknownWorkspaceKeyMessage("ws-1", "Team")],
      ["warning", "The server offered an unknown encryption key for the workspace ws-2; it was not used."],
    ]);
    view.rerender(
      <TooltipProvider>
        <ToastProvider>
          <EncryptionNoticeWatcher />
        </ToastProvider>
      </TooltipProvider>,
    );
    expect(shown()).toHaveLength(2);
  });
});
