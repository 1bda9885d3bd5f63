import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { iconFontPlugin } from "./build/icon-font-plugin.ts";
import { routeMapPlugin } from "./build/route-map-plugin.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
export const DEFAULT_BRIX_ORIGIN = "http://127.0.0.1:4000";
export const DEFAULT_LIVE_FORM_ORIGIN = "https://apply-for-pip.service.gov.uk";

export default defineConfig({
  root: here,
  base: "/",
  plugins: [react(), routeMapPlugin(path.join(here, "app")), iconFontPlugin()],
  define: {
    "import.meta.env.QUILLORY_BRIX_ORIGIN": JSON.stringify(process.env.QUILLORY_BRIX_ORIGIN || DEFAULT_BRIX_ORIGIN),
    "import.meta.env.QUILLORY_LIVE_FORM_ORIGIN": JSON.stringify(process.env.QUILLORY_LIVE_FORM_ORIGIN || DEFAULT_LIVE_FORM_ORIGIN),
  },
  build: {
    outDir: process.env.QUILLORY_FRONTEND_OUT || path.join(here, "dist"),
    emptyOutDir: true,
    manifest: "build-manifest.json",
    modulePreload: false,
    assetsDir: "assets",
    target: "es2022",
    rolldownOptions: {
      input: { entry: path.join(here, "entry.tsx") },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        // Route files are named after their route; the bundler's module runtime is "runtime".
        chunkFileNames: (chunk) => {
          const route = chunk.facadeModuleId ? /\/app\/([^/]+)\.tsx?$/.exec(chunk.facadeModuleId)?.[1] : undefined;
          if (route) return `assets/${route}-[hash].js`;
          if (chunk.name.endsWith("runtime")) return "assets/runtime-[hash].js";
          return "assets/[name]-[hash].js";
        },
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [
            // Route files keep a file of their own; everything two or more of them share goes to one common file.
            { name: "__common", minShareCount: 2, test: /^(?!.*\/app\/)/ },
          ],
        },
      },
    },
  },
});
