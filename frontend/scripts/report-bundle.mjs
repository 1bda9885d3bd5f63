// Reports what the first screen costs to load: the JS and CSS that index.html loads, plus the account
// screen's file (the first screen without a stored session), each brotli-compressed, and the icon font
// that the first screen's icons fetch (already compressed, counted as it is).
import { readFileSync, existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const dist = process.argv[2] ?? path.join(root, "dist");
const TARGET_KB = 150;
if (!existsSync(path.join(dist, "index.html"))) {
  console.error(`no build in ${dist}: run npm run build first`);
  process.exit(1);
}

const br = (buf) => brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kb = (n) => (n / 1024).toFixed(1);
const html = readFileSync(path.join(dist, "index.html"), "utf8");
const scripts = [...html.matchAll(/<script type="module" src="([^"]+)"><\/script>/g)].map((m) => m[1]);
const css = [...html.matchAll(/<style[^>]*>([\s\S]*?)<\/style>/g)].map((m) => m[1]).join("");

const rows = [];
for (const s of scripts) {
  const buf = readFileSync(path.join(dist, s));
  rows.push([s, buf.length, br(buf)]);
}
const account = (() => {
  const entry = scripts.find((s) => /\/entry-/.test(s));
  const m = readFileSync(path.join(dist, entry), "utf8").match(/import\(`\.\/(manage-account-[\w-]+\.js)`\)/);
  return m ? "/assets/" + m[1] : null;
})();
if (account) {
  const buf = readFileSync(path.join(dist, account));
  rows.push([`${account} (on demand, signed out)`, buf.length, br(buf)]);
}
rows.push(["inline CSS of index.html", Buffer.byteLength(css), br(Buffer.from(css))]);
for (const font of readdirSync(path.join(dist, "assets")).filter((f) => f.endsWith(".woff2"))) {
  const size = readFileSync(path.join(dist, "assets", font)).length;
  rows.push([`/assets/${font} (icon font, WOFF2)`, size, size]);
}

let raw = 0;
let total = 0;
for (const [name, size, comp] of rows) {
  raw += size;
  total += comp;
  console.log(`${kb(comp).padStart(7)} KB br  ${kb(size).padStart(7)} KB raw  ${name}`);
}
console.log(`${kb(total).padStart(7)} KB br  ${kb(raw).padStart(7)} KB raw  first screen, JS + CSS + icon font (target ≤ ${TARGET_KB} KB)`);
if (total > TARGET_KB * 1024) process.exitCode = 1;
