// Writes the static pages after the client build: one pre-rendered page per route, plus the not-found
// and site-map pages, which share one body. Each page preloads and runs, in order, the root layout's
// file, its own route's file, the common file and the entry file.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, unlinkSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { buildDefines } from "../build/build-settings.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const dist = process.env.QUILLORY_FRONTEND_OUT || path.join(root, "dist");
const manifestPath = path.join(dist, "build-manifest.json");
const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));

const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
if (!entryKey) throw new Error("no entry in the build manifest");
const entry = manifest[entryKey];

const routeChunk = (name) => {
  const key = Object.keys(manifest).find((k) => k === `app/${name}.tsx` || k === `app/${name}.ts`);
  if (!key) throw new Error(`no chunk for route ${name}`);
  return key;
};

// Every file a chunk needs before it runs, depth first, each once.
function staticClosure(key, seen = new Set(), out = []) {
  if (seen.has(key)) return out;
  seen.add(key);
  for (const dep of manifest[key].imports ?? []) staticClosure(dep, seen, out);
  out.push(key);
  return out;
}

function scriptsFor(route) {
  const ordered = [];
  const add = (key) => {
    for (const k of staticClosure(key)) {
      const file = "/" + manifest[k].file;
      if (!ordered.includes(file)) ordered.push(file);
    }
  };
  // Layout first, then the route's own file, then what they share, then the entry.
  const layout = routeChunk("_layout");
  const own = route ? routeChunk(route) : null;
  const shared = new Set([...staticClosure(layout), ...(own ? staticClosure(own) : []), ...staticClosure(entryKey)]);
  const others = [...shared].filter((k) => k !== layout && k !== own && k !== entryKey);
  const isRuntime = (k) => /(^|\/)runtime-/.test(manifest[k].file);
  for (const k of others.filter(isRuntime)) add(k);
  ordered.push("/" + manifest[layout].file);
  if (own) ordered.push("/" + manifest[own].file);
  for (const k of others.filter((k) => !isRuntime(k))) add(k);
  add(entryKey);
  return ordered;
}

// The style sheet of all screens, inlined in every page; the separate file is then dropped.
let css = "";
for (const file of entry.css ?? []) {
  const p = path.join(dist, file);
  css += readFileSync(p, "utf8").trim();
  unlinkSync(p);
}

// Render the first frame with the real root layout.
// Written inside the package so that its imports resolve to this package's modules.
mkdirSync(path.join(root, "node_modules", ".cache"), { recursive: true });
const tmp = mkdtempSync(path.join(root, "node_modules", ".cache", "frame-"));
let renderFrame;
try {
  await build({
    configFile: false,
    root,
    logLevel: "warn",
    plugins: [react()],
    // The first frame draws no icon glyph (they wait for the font), so the whole font stands in here.
    resolve: { alias: { "virtual:icon-font": "@material-symbols/font-400/material-symbols-outlined.woff2?url" } },
    define: buildDefines(process.env),
    build: { ssr: path.join(root, "build/frame-ssr.tsx"), outDir: tmp, emptyOutDir: true, rolldownOptions: { output: { entryFileNames: "frame.mjs" } } },
  });
  ({ renderFrame } = await import(pathToFileURL(path.join(tmp, "frame.mjs")).href));
} finally {
  // Imported already; the folder is no longer needed.
}
const frameWithSlot = renderFrame(true);
const frameBare = renderFrame(false);
rmSync(tmp, { recursive: true, force: true });

const RESET = "#root,body,html{height:100%}body{overflow:hidden}#root{display:flex}";

function page(scripts, frame) {
  return [
    "<!DOCTYPE html>",
    '<html lang="en">',
    "<head>",
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no">',
    '<meta http-equiv="X-UA-Compatible" content="IE=edge">',
    '<link rel="icon" href="/favicon.ico">',
    ...scripts.map((s) => `<link rel="modulepreload" href="${s}">`),
    `<style id="reset">${RESET}</style>`,
    `<style>${css}</style>`,
    "</head>",
    "<body>",
    `<div id="root">${frame}</div>`,
    ...scripts.map((s) => `<script type="module" src="${s}"></script>`),
    "<script>window.__QUILLORY_HYDRATE__=true</script>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

const routes = Object.keys(manifest)
  .map((k) => /^app\/([^/]+)\.tsx?$/.exec(k)?.[1])
  .filter((n) => n && n !== "_layout")
  .sort();
const pages = {};
for (const route of routes) pages[`${route}.html`] = page(scriptsFor(route), frameWithSlot);
const builtIn = page(scriptsFor(null), frameBare);
pages["+not-found.html"] = builtIn;
pages["_sitemap.html"] = builtIn;
for (const [name, html] of Object.entries(pages)) writeFileSync(path.join(dist, name), html);

unlinkSync(manifestPath);
if (existsSync(path.join(dist, "index.html")) === false) throw new Error("index.html missing");
console.log(`pre-rendered ${Object.keys(pages).length} pages`);
