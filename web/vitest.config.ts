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
    // Several tests do real work: megabyte bodies laid out in jsdom, Argon2id at its real cost, a
    // local server with its password hashing. On a loaded machine these need far more than the
    // default five seconds; a test that hangs still fails.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
