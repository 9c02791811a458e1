import { defineConfig } from "vitest/config";

// Every test drives the one real application window, so files run one after another.
export default defineConfig({
  test: {
    include: ["tests/**/*.e2e.test.ts"],
    environment: "node",
    fileParallelism: false,
    // A flow signs up, derives keys at their real cost and waits on the real window: on a loaded
    // machine one such flow takes minutes. Every wait inside has its own bound on the thing awaited.
    testTimeout: 240_000,
    hookTimeout: 120_000,
  },
});
