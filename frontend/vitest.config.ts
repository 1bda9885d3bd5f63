import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { iconFontPlugin } from "./build/icon-font-plugin.ts";

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  plugins: [react(), iconFontPlugin()],
  define: { "import.meta.env.QUILLORY_BRIX_ORIGIN": JSON.stringify("http://brix.test") },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "tests/browser/**", "dist/**"],
    restoreMocks: true,
    setupFiles: ["tests/setup-dom.ts"],
  },
});
