import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts", "src/**/*.test.ts"],
    environment: "node",
    // Password hashing is deliberately slow: a whole sign-up flow takes a few hundred milliseconds on an idle
    // machine and many seconds on a loaded one, where a flow of a dozen password checks needs minutes.
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});
