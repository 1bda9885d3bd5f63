// The icon font, cut at build time down to the icons that the source draws. The icon names are read
// from the source: every text written in the `name` of a SymbolView, and every `symbolName("…")`. The
// build stops when a name has no glyph in the font, or when a SymbolView's name cannot be read.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, mkdtempSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Plugin, ResolvedConfig } from "vite";

const VIRTUAL_ID = "virtual:icon-font";
const RESOLVED_ID = "\0" + VIRTUAL_ID;
/** The whole font, as the package ships it. */
export const FULL_FONT = "@material-symbols/font-400/material-symbols-outlined.woff2";
/** Folders of the front end that hold no app source. */
const NOT_SOURCE = new Set(["node_modules", "tests", "dist", "scripts", "public", "build"]);

export interface IconNames {
  names: string[];
  /** Places whose icon name cannot be read, as "file:line". */
  unreadable: string[];
}

/** The end of a JSX attribute value starting at `i` (a quoted text or a braced expression). */
function valueEnd(src: string, i: number): number {
  if (src[i] === '"' || src[i] === "'") return src.indexOf(src[i], i + 1) + 1;
  if (src[i] !== "{") return i;
  let depth = 0;
  for (let j = i; j < src.length; j++) {
    const c = src[j];
    if (c === '"' || c === "'" || c === "`") {
      j = src.indexOf(c, j + 1);
      if (j < 0) return src.length;
    } else if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return j + 1;
  }
  return src.length;
}

const TEXTS = /"([^"\\\n]*)"|'([^'\\\n]*)'/g;

/** The written value of the `name` attribute of the JSX tag whose attributes start at `i`, or null. */
function nameValue(src: string, i: number): string | null {
  for (;;) {
    while (/\s/.test(src[i] ?? "")) i++;
    if (i >= src.length || src[i] === ">" || src.startsWith("/>", i)) return null;
    if (src[i] === "{") {
      i = valueEnd(src, i); // a spread of properties
      continue;
    }
    const attr = /^[\w-]+/.exec(src.slice(i))?.[0];
    if (!attr) return null;
    i += attr.length;
    if (src[i] !== "=") continue;
    const end = valueEnd(src, i + 1);
    if (attr === "name") return src.slice(i + 1, end);
    i = end;
  }
}

/** The icon names that one source file draws. */
export function iconNamesIn(src: string, file = "source"): IconNames {
  const names = new Set<string>();
  const unreadable: string[] = [];
  const vouched = /\bsymbolName\(/.test(src);
  for (const m of src.matchAll(/\bsymbolName\(\s*(?:"([^"\\\n]*)"|'([^'\\\n]*)')\s*\)/g)) names.add(m[1] ?? m[2]);
  for (const tag of src.matchAll(/<SymbolView\b/g)) {
    const line = src.slice(0, tag.index).split("\n").length;
    const value = nameValue(src, tag.index + tag[0].length);
    const found = value === null ? [] : [...value.matchAll(TEXTS)].map((t) => t[1] ?? t[2]);
    found.forEach((n) => names.add(n));
    if (found.length === 0 && !vouched) unreadable.push(`${file}:${line}`);
  }
  return { names: [...names].sort(), unreadable };
}

/** The icon names that the front end's source draws, from every source file under `root`. */
export function iconNamesUnder(root: string): IconNames {
  const names = new Set<string>();
  const unreadable: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (!NOT_SOURCE.has(entry.name) && !entry.name.startsWith(".")) walk(p);
      } else if (/\.tsx?$/.test(entry.name) && !/\.(test|d)\.tsx?$/.test(entry.name)) {
        const found = iconNamesIn(readFileSync(p, "utf8"), path.relative(root, p));
        found.names.forEach((n) => names.add(n));
        unreadable.push(...found.unreadable);
      }
    }
  };
  walk(root);
  return { names: [...names].sort(), unreadable };
}

export const CUT_SCRIPT = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "scripts", "cut-icon-font.py");

/** Writes the font cut down to `names` into a WOFF2 file's bytes; throws the cutter's message on failure. */
export function cutIconFont(fullFont: string, names: string[]): Buffer {
  const dir = mkdtempSync(path.join(tmpdir(), "quillory-icons-"));
  try {
    const out = path.join(dir, "icons.woff2");
    try {
      execFileSync(CUT_SCRIPT, [fullFont, "--out", out, ...names], { stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      const err = e as { stderr?: Buffer; message: string };
      throw new Error(`cutting the icon font failed: ${err.stderr?.toString().trim() || err.message}`);
    }
    return readFileSync(out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * `virtual:icon-font` gives the icon font's address. A client build emits the cut font; the development
 * server, the tests and the pre-render use the whole font.
 */
export function iconFontPlugin(): Plugin {
  let config: ResolvedConfig;
  return {
    name: "quillory-icon-font",
    configResolved(resolved) {
      config = resolved;
    },
    resolveId(id) {
      return id === VIRTUAL_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      if (config.command !== "build" || config.build.ssr) return `export { default } from ${JSON.stringify(FULL_FONT + "?url")};`;
      const { names, unreadable } = iconNamesUnder(config.root);
      if (unreadable.length) {
        this.error(
          `icon names that cannot be read at ${unreadable.join(", ")}: write the names as text in the SymbolView's name, ` +
            'or as symbolName("…") where they are kept',
        );
      }
      const fullFont = createRequire(path.join(config.root, "package.json")).resolve(FULL_FONT);
      const ref = this.emitFile({ type: "asset", name: "icons.woff2", source: cutIconFont(fullFont, names) });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
  };
}
