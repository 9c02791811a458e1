import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { tellUnknownWorkspaceKey, UNKNOWN_WORKSPACE_KEY_MESSAGE } from "../crypto/encryption-notices";
import { ToastProvider } from "../design/Toast";
import { TooltipProvider } from "../design/Tooltip";
import { EncryptionNoticeWatcher } from "./EncryptionNoticeWatcher";

const shown = () => screen.queryAllByTestId("toast").map((item) => [item.getAttribute("data-tone"), item.textContent]);

describe("the encryption notices", () => {
  it("show each warning once as a toast, also one told before the window was drawn", () => {
    tellUnknownWorkspaceKey();
    const view = render(
      <TooltipProvider>
        <ToastProvider>
          <EncryptionNoticeWatcher />
        </ToastProvider>
      </TooltipProvider>,
    );
    expect(shown()).toEqual([["warning", UNKNOWN_WORKSPACE_KEY_MESSAGE]]);
    act(() => tellUnknownWorkspaceKey());
    expect(shown()).toEqual([["warning", UNKNOWN_WORKSPACE_KEY_MESSAGE], ["warning", UNKNOWN_WORKSPACE_KEY_MESSAGE]]);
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
