// Benchmarks of the front end, run by hand: npx vitest run --config bench/vitest.config.ts
import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export default defineConfig({
  root,
  define: { "import.meta.env.QUILLORY_LIVE_FORM_ORIGIN": JSON.stringify("https://claim.live.test") },
  test: { include: ["bench/**/*.bench.ts"], environment: "node", testTimeout: 300_000 },
});
