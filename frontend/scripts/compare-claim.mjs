#!/usr/bin/env node
// Prints each difference between the claim a sandbox recorded and an answer-object file:
//
//   node scripts/compare-claim.mjs <sandbox origin> <answers.json>
//
// The file holds an answer object, or a reply of the back end's answer-object endpoint ({"answers": …}).
// Exit status 0 when every field matches, 1 when any differs, 2 on a usage or reading error.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";

const [origin, file] = process.argv.slice(2);
if (!origin || !file) {
  process.stderr.write("usage: compare-claim.mjs <sandbox origin> <answers.json>\n");
  process.exit(2);
}

let answers;
let recorded;
try {
  const parsed = JSON.parse(readFileSync(file, "utf8"));
  answers = parsed && typeof parsed === "object" && "answers" in parsed ? parsed.answers : parsed;
  const res = await fetch(new URL("/__sandbox/claim", origin));
  if (!res.ok) throw new Error(`GET /__sandbox/claim: ${res.status} ${await res.text()}`);
  recorded = await res.json();
} catch (err) {
  process.stderr.write(`${err instanceof Error ? err.message : String(err)}\n`);
  process.exit(2);
}

// The comparison shares the engine's own code, which is TypeScript: load it through Vite.
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const vite = await createServer({ root, configFile: false, logLevel: "error", appType: "custom", server: { middlewareMode: true, hmr: false, ws: false } });
let code = 0;
try {
  const { compareClaim, describeDifference } = await vite.ssrLoadModule("/scripts/claim-compare.ts");
  const { checked, differences, notVisited } = compareClaim(recorded, answers);
  for (const d of differences) process.stdout.write(describeDifference(d) + "\n");
  for (const p of notVisited) process.stdout.write(`not on this claim's road: ${p}\n`);
  process.stdout.write(`${checked} fields checked, ${differences.length} differ\n`);
  code = differences.length === 0 ? 0 : 1;
} finally {
  await vite.close();
}
process.exit(code);
