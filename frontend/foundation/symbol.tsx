import { useSyncExternalStore } from "react";
import fontUrl from "virtual:icon-font";

export const SYMBOL_FONT_FAMILY = "Quillory Symbols";

type FontState = "idle" | "loading" | "ready" | "failed";
let state: FontState = "idle";
const listeners = new Set<() => void>();

function setState(next: FontState) {
  state = next;
  for (const l of listeners) l();
}

/** Fetches the icon font the first time a symbol is drawn. */
function ensureFont() {
  if (state !== "idle") return;
  if (typeof FontFace === "undefined" || typeof document === "undefined" || !document.fonts) {
    setState("failed");
    return;
  }
  setState("loading");
  const face = new FontFace(SYMBOL_FONT_FAMILY, `url(${fontUrl}) format("woff2")`, { weight: "400", style: "normal" });
  face.load().then(
    (loaded) => {
      document.fonts.add(loaded);
      setState("ready");
    },
    () => setState("failed"),
  );
}

function subscribe(l: () => void) {
  listeners.add(l);
  ensureFont();
  return () => listeners.delete(l);
}

/**
 * An icon name kept away from the SymbolView that draws it (in a table, say). The build cuts the icon
 * font down to the names it reads in the source, so a name held in a variable must be written this way.
 */
export function symbolName(name: string): string {
  return name;
}

/** One icon glyph in a square of `size`; the square stays empty until the font has loaded. */
export function SymbolView({ name, size = 24, color }: { name: string; size?: number; color?: string }) {
  const fontState = useSyncExternalStore(subscribe, () => state, () => "idle" as FontState);
  return (
    <span
      aria-hidden
      data-symbol={name}
      style={{
        display: "inline-block",
        flex: "none",
        width: size,
        height: size,
        fontFamily: `"${SYMBOL_FONT_FAMILY}"`,
        fontSize: size,
        lineHeight: 1,
        color,
        overflow: "hidden",
        whiteSpace: "nowrap",
        fontFeatureSettings: '"liga"',
        userSelect: "none",
      }}
    >
      {fontState === "ready" ? name : null}
    </span>
  );
}
