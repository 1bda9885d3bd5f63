// Bundles one front-end module, minified as the release build is, into a script for a plain test page
// that exposes the module's exports on `window[name]`.
import path from "node:path";
import { build } from "vite";
import { FRONTEND_DIR } from "../harness";

export async function bundleForPage(entry: string, name: string): Promise<string> {
  const out = await build({
    configFile: false,
    logLevel: "silent",
    root: FRONTEND_DIR,
    build: {
      write: false,
      minify: true,
      lib: { entry: path.join(FRONTEND_DIR, entry), formats: ["iife"], name, fileName: () => `${name}.js` },
    },
  });
  for (const r of Array.isArray(out) ? out : [out]) {
    if (!("output" in r)) continue;
    const chunk = r.output.find((o) => o.type === "chunk");
    if (chunk && "code" in chunk) return chunk.code.replace(/<\/script/gi, "<\\/script");
  }
  throw new Error(`bundling ${entry} gave no script`);
}
