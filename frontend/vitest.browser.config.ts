import { defineConfig } from "vitest/config";

// Browser and contract tests: node environment, one build and one stand-in per run.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    globalSetup: ["tests/browser/global-setup.ts"],
    // The time limits only catch a test that hangs. Every test waits for the state it checks, so
    // they are set far above a test's own time: beside compiles and the other suites a browser test
    // can take several times as long as it does alone, and that must not fail it.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: false,
  },
});
