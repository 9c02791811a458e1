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
    // Some tests start the real server or a device process of their own; on a busy machine those take seconds.
    testTimeout: 60_000,
  },
});
