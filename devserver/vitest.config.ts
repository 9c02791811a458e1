import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    environment: "node",
    // Password hashing is deliberately slow; a whole sign-up flow takes a few hundred milliseconds.
    testTimeout: 30_000,
  },
});
