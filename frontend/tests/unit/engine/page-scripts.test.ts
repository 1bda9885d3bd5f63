// The page scripts as texts: what the shell's log preview can show of them, and how data is carried.
import { describe, expect, test } from "vitest";
import { LOOK, TIDY_PAGE, accessGate, cssString, doScript } from "../../../engine/page-scripts";
import type { Action } from "../../../engine/types";

const SECRET = "QQ123456C-secret-key";
const HANDLE = { document: "0123456789abcdef0123456789abcdef", look: 3 };
const ORIGIN = "http://127.0.0.1:4100";
const fill = (value: string): Action[] => [{ do: "fill", selector: `main [name="nino"]`, value }];

describe("script texts", () => {
  test.each([
    ["LOOK", () => LOOK, () => LOOK],
    ["TIDY_PAGE", () => TIDY_PAGE, () => TIDY_PAGE],
    ["accessGate", () => accessGate(SECRET, "http://127.0.0.1:4100"), () => accessGate("other", "http://127.0.0.1:4101")],
    ["doScript", () => doScript(fill(SECRET), HANDLE, ORIGIN), () => doScript([{ do: "click", selector: "#x" }, ...fill("Ada Lovelace")], null, "http://127.0.0.1:4101")],
  ])("%s: the first 60 characters are the same code whatever the data, and the text ends with true;", (_name, a, b) => {
    const [x, y] = [a(), b()];
    expect(x.slice(0, 60)).toBe(y.slice(0, 60));
    expect(x.slice(0, 60)).not.toContain(SECRET);
    expect(x.slice(0, 60)).not.toMatch(/127\.0\.0\.1|nino/);
    expect(x.trimEnd().endsWith("true;")).toBe(true);
    // One expression statement calling its own routine: nothing is declared in the page's scope.
    expect(x.startsWith("(")).toBe(true);
    expect(() => new Function(x)).not.toThrow();
  });

  test("data is carried as JSON after the code, so a hostile value cannot end its string", () => {
    const hostile = `"); alert(1); ("\\` + "\u2028";
    const script = doScript(fill(hostile), HANDLE, ORIGIN);
    const calls: unknown[] = [];
    // Run the script with a stand-in routine: the arguments it receives are exactly the action list, the handle and the origin.
    const argsText = script.slice(script.lastIndexOf(")(") + 2, script.lastIndexOf(");"));
    new Function("capture", `capture(${argsText});`)((...v: unknown[]) => calls.push(v));
    expect(calls).toEqual([[fill(hostile), HANDLE, ORIGIN]]);
  });
});

describe("cssString", () => {
  test.each([
    ["plain", '"plain"'],
    ["", '""'],
    ['a"b', '"a\\"b"'],
    ["a\\b", '"a\\\\b"'],
    ["line\nbreak", '"line\\a break"'],
    ["del\u007f", '"del\\7f "'],
    ["nul\u0000", '"nul\uFFFD"'],
    ['x"], main #continue-button, [value="y', '"x\\"], main #continue-button, [value=\\"y"'],
    ["ünï 😀", '"ünï 😀"'],
  ])("%j", (value, literal) => {
    expect(cssString(value)).toBe(literal);
  });
});
