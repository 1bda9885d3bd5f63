import path from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { buildDefines } from "./build/build-settings.mjs";
import { iconFontPlugin } from "./build/icon-font-plugin.ts";
import { routeMapPlugin } from "./build/route-map-plugin.ts";

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  base: "/",
  plugins: [react(), routeMapPlugin(path.join(here, "app")), iconFontPlugin()],
  // A setting that is not what it names stops the build here, before anything is bundled.
  define: buildDefines(process.env),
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
