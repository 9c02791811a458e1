import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "test/**/*.test.ts"],
    environment: "node",
    // Key derivation runs Argon2id at its real cost, and a few tests start workers or parse large
    // documents; on a loaded machine these need far more than the default five and ten seconds.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
