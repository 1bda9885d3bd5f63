// Evidence picked through a real file chooser in Chromium, kept in its IndexedDB and handed to a run.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launch, removeDir, type Browser } from "../harness";
import { bundleForPage } from "./bundle";
import { startFixtureServer, type FixtureServer } from "./fixture-server";

let site: FixtureServer;
let browser: Browser;
let files: string;

beforeAll(async () => {
  const code = await bundleForPage("engine/evidence.ts", "evidence");
  site = await startFixtureServer();
  site.pages.set(
    "/pick",
    `<!doctype html><title>Pick</title><input type="file" id="pick" accept="application/pdf,image/png">
     <script>${code}</script>`,
  );
  files = mkdtempSync(path.join(tmpdir(), "quillory-evidence-"));
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (files) removeDir(files);
});

async function pickAndAdd(file: string): Promise<string | null> {
  const page = browser.page;
  const chooser = page.waitForEvent("filechooser");
  await page.click("#pick");
  await (await chooser).setFiles(file);
  return page.evaluate(async () => {
    const w = window as unknown as { evidence: typeof import("../../../engine/evidence") };
    const input = document.getElementById("pick") as HTMLInputElement;
    try {
      await w.evidence.addEvidence(w.evidence.pickedFromFile(input.files![0]));
      return null;
    } catch (e) {
      return (e as Error).message;
    }
  });
}

test("a file picked by hand is stored, survives a reload, and reaches a run byte for byte", async () => {
  const bytes = Buffer.alloc(70_000);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 255;
  bytes.write("%PDF-1.7\n");
  const letter = path.join(files, "GP letter.pdf");
  writeFileSync(letter, bytes);
  const notes = path.join(files, "notes.txt");
  writeFileSync(notes, "plain words");

  await browser.page.goto(`${site.origin}/pick`);
  // The files are kept for the signed-in account.
  await browser.page.evaluate(() => {
    localStorage.setItem("brix_session_token", "picker-token");
    localStorage.setItem("brix_session_account", "07700900001");
  });
  expect(await pickAndAdd(letter)).toBeNull();
  expect(await pickAndAdd(letter)).toBeNull();
  expect(await pickAndAdd(notes)).toBe("notes.txt: the form takes PDF, Word, JPEG or PNG");

  await browser.page.reload();
  const seen = await browser.page.evaluate(async () => {
    const ev = (window as unknown as { evidence: typeof import("../../../engine/evidence") }).evidence;
    const before = ev.listEvidence().length;
    await ev.readNoEvidence();
    return { before, list: ev.listEvidence(), run: await ev.loadEvidenceForRun() };
  });
  expect(seen.before).toBe(0);
  expect(seen.list).toEqual([
    { name: "GP letter (2).pdf", size: 70_000, type: "application/pdf", uri: "evidence:GP letter (2).pdf" },
    { name: "GP letter.pdf", size: 70_000, type: "application/pdf", uri: "evidence:GP letter.pdf" },
  ]);
  expect(seen.run.ready).toBe(true);
  expect(seen.run.files.map((f) => [f.name, f.type, f.base64 === bytes.toString("base64")])).toEqual([
    ["GP letter (2).pdf", "application/pdf", true],
    ["GP letter.pdf", "application/pdf", true],
  ]);
});
