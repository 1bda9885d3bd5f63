import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  plugins: [react()],
  // The stand-in back end's answer objects, which the form-map tests read as they are served.
  resolve: { alias: { "@brix/fixtures": path.resolve(here, "../devstack/brix/src/fixtures.ts") } },
  define: { "import.meta.env.QUILLORY_BRIX_ORIGIN": JSON.stringify("http://brix.test") },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "tests/browser/**", "dist/**"],
    restoreMocks: true,
    setupFiles: ["tests/setup-dom.ts"],
  },
});
