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
    // Several tests do real work: megabyte bodies laid out in jsdom, Argon2id at its real cost, the
    // local server with its password hashing, a device process of their own. On a loaded machine
    // these need far more than the default five seconds; a test that hangs still fails.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
