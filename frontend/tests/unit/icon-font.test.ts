// @vitest-environment node
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, describe, expect, test } from "vitest";
import { CUT_SCRIPT, cutIconFont, FULL_FONT, iconNamesIn, iconNamesUnder } from "../../build/icon-font-plugin";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const fullFont = createRequire(import.meta.url).resolve(FULL_FONT);
// Each call reads the whole font in a Python process: seconds on a busy machine.
const FONT_WORK = { timeout: 60_000 };
const work = mkdtempSync(path.join(tmpdir(), "quillory-icon-test-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

/** The icon names a font file draws. */
function drawnBy(font: Buffer | string): string[] {
  let file = font as string;
  if (Buffer.isBuffer(font)) writeFileSync((file = path.join(work, `font-${Math.random().toString(36).slice(2)}.woff2`)), font);
  return execFileSync(CUT_SCRIPT, [file, "--list"], { encoding: "utf8" }).split("\n").filter(Boolean);
}

describe("icon names read from the source", () => {
  test.each<[string, string, string[], string[]]>([
    ["a written name", `<SymbolView name="person" size={20} />`, ["person"], []],
    ["single quotes, after other properties", `<SymbolView size={a > b ? 20 : 24} color='red' name='folder'/>`, ["folder"], []],
    ["both sides of a choice", `<SymbolView name={revealed ? "visibility_off" : "visibility"} size={22} />`, ["visibility", "visibility_off"], []],
    ["a spread before the name", `<SymbolView {...{ size: 2 }} name="description" />`, ["description"], []],
    ["over several lines", `<SymbolView\n  size={24}\n  name={\n    "auto_awesome"\n  }\n/>`, ["auto_awesome"], []],
    ["a name held in a variable", `const x = 1;\n<SymbolView name={icon} />`, [], ["f.tsx:2"]],
    ["no name at all", `<SymbolView size={3} />`, [], ["f.tsx:1"]],
    ["a variable whose names are declared", `const icons = [symbolName("call"), symbolName('mail')];\n<SymbolView name={icons[0]} />`, ["call", "mail"], []],
    ["a name in other text only", `const label = "delete";`, [], []],
  ])("%s", (_name, src, names, unreadable) => {
    expect(iconNamesIn(src, "f.tsx")).toEqual({ names, unreadable });
  });

  test("every icon the app draws is read, and the font has a glyph for each", FONT_WORK, () => {
    const { names, unreadable } = iconNamesUnder(root);
    expect(unreadable).toEqual([]);
    expect(names).toEqual(expect.arrayContaining(["auto_awesome", "person", "visibility", "visibility_off"]));
    const drawn = new Set(drawnBy(fullFont));
    expect(names.filter((n) => !drawn.has(n))).toEqual([]);
  });
});

describe("cutting the font", FONT_WORK, () => {
  test("keeps the glyphs of the names given and leaves the others out", () => {
    const cut = cutIconFont(fullFont, ["person", "visibility"]);
    const drawn = drawnBy(cut);
    expect(drawn).toEqual(expect.arrayContaining(["person", "visibility"]));
    expect(drawn).not.toContain("folder");
    expect(drawn).not.toContain("delete");
    expect(cut.subarray(0, 4).toString("latin1")).toBe("wOF2");
    expect(cut.length).toBeLessThan(10 * 1024);
  });

  test("stops, naming them, when the font has no glyph for a name", () => {
    expect(() => cutIconFont(fullFont, ["person", "no_such_icon", "also_missing"])).toThrow("the icon font has no glyph for: also_missing, no_such_icon");
  });
});
