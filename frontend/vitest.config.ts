import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { iconFontPlugin } from "./build/icon-font-plugin.ts";

const here = path.dirname(fileURLToPath(import.meta.url));

// The value rules must give the same results whatever the machine's time zone: their tests run
// under each of two zones far apart.
const TIME_ZONE_TESTS = ["tests/engine/decide/values.test.ts"];
const EXCLUDE = ["node_modules/**", "tests/browser/**", "dist/**"];

const shared = {
  root: here,
  plugins: [react(), iconFontPlugin()],
  // The stand-in back end's answer objects, which the form-map tests read as they are served.
  resolve: { alias: { "@brix/fixtures": path.resolve(here, "../devstack/brix/src/fixtures.ts") } },
  define: {
    "import.meta.env.QUILLORY_BRIX_ORIGIN": JSON.stringify("http://brix.test"),
    "import.meta.env.QUILLORY_LIVE_FORM_ORIGIN": JSON.stringify("https://claim.live.test"),
  },
};
// Rendering a screen in jsdom can take seconds on a busy two-core machine; the limit only stops a hung test.
const sharedTest = {
  environment: "jsdom" as const,
  restoreMocks: true,
  setupFiles: ["tests/setup-dom.ts"],
  testTimeout: 30_000,
};

export default defineConfig({
  ...shared,
  test: {
    projects: [
      { ...shared, test: { ...sharedTest, name: "unit", include: ["**/*.test.{ts,tsx}"], exclude: [...EXCLUDE, ...TIME_ZONE_TESTS] } },
      ...["Europe/London", "Pacific/Auckland"].map((zone) => ({
        ...shared,
        test: { ...sharedTest, name: `values ${zone}`, include: TIME_ZONE_TESTS, env: { TZ: zone } },
      })),
    ],
  },
});
