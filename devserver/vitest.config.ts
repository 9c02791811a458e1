import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    environment: "node",
    // Password hashing is deliberately slow; a whole sign-up flow takes a few hundred milliseconds,
    // and many times that on a loaded machine.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
