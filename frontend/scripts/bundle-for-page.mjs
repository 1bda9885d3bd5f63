// Prints front-end modules as one plain script for a page: each module bundled on its own, minified
// as the release build is, its exports on `window[name]`. Tests outside the front end (the shell's,
// under a virtual display) use it to run the app's own page scripts.
//
//   node scripts/bundle-for-page.mjs engine/page-scripts.ts:pageScripts [entry:name …]
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const frontend = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const texts = [];
for (const pair of process.argv.slice(2)) {
  const [entry, name] = pair.split(":");
  const out = await build({
    configFile: false,
    logLevel: "silent",
    root: frontend,
    build: { write: false, minify: true, lib: { entry: path.join(frontend, entry), formats: ["iife"], name, fileName: () => `${name}.js` } },
  });
  const chunk = (Array.isArray(out) ? out : [out]).flatMap((r) => r.output).find((o) => o.type === "chunk");
  if (!chunk) throw new Error(`bundling ${entry} gave no script`);
  // Top-level names of a script are globals of the page it runs in; made explicit, so the text may
  // also be run inside a function.
  texts.push(`${chunk.code}\nwindow[${JSON.stringify(name)}] = ${name};`);
}
process.stdout.write(texts.join("\n"), () => process.exit(0));
