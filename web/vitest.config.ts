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
    // Some tests format and show bodies of megabytes or render whole screens; on a machine shared with
    // other builds they need more than the default five seconds.
    testTimeout: 30_000,
  },
});
