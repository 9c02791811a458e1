import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "test/**/*.test.ts"],
    environment: "node",
    // Key derivation runs Argon2id at its real cost; on a loaded machine a few such tests need more
    // than the default five seconds.
    testTimeout: 30_000,
  },
});
