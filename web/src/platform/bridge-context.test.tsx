import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useBridge } from "./bridge-context";

function UsesBridge() {
  useBridge();
  return null;
}

describe("useBridge", () => {
  it("refuses to run outside the bridge provider", () => {
    expect(() => render(<UsesBridge />)).toThrow("useBridge must be used inside <BridgeContext.Provider>");
  });
});
