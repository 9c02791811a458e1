import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { apiBaseUrlDefine } from "./config/api-origin.ts";

export default defineConfig({
  plugins: [react()],
  define: apiBaseUrlDefine(),
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // The machine is shared: a jsdom render or a key derivation may wait its turn for a core.
    testTimeout: 30_000,
  },
});
