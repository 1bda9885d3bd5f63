// The scenes of the tour drawings: miniatures of the app's screens, in screen units (180 × 360,
// origin at the screen's top-left corner), each with the part of the screen that the page frames.
import { HELP_PHONE } from "../foundation/help";

export const SKETCH_COLORS = {
  navy: "#001236",
  white: "#FFFFFF",
  paper: "#EEF0F7",
  gold: "#D9B65C",
  rule: "#C9CEDF",
  muted: "#4A5578",
  panel: "#0F2050",
  soft: "#F6F7FB",
  line: "#E0E4EE",
  sep: "#27355C",
  black: "#05070D",
  govblack: "#0B0C0C",
  govblue: "#1D70B8",
  govgreen: "#00703C",
  govgrey: "#505A5F",
  govdark: "#002D18",
} as const;

export type SketchColor = keyof typeof SKETCH_COLORS | "none";

/** The placement of a glyph drawn in a 24-unit box of its own. */
export interface Placement {
  x: number;
  y: number;
  scale: number;
}

export type SketchShape =
  | {
      kind: "rect";
      x: number;
      y: number;
      w: number;
      h: number;
      fill?: SketchColor;
      r?: number;
      stroke?: SketchColor;
      strokeWidth?: number;
      outline?: boolean;
      dash?: string;
      opacity?: number;
    }
  | { kind: "bar"; x: number; y: number; length: number; color?: SketchColor; height?: number; opacity?: number }
  | {
      kind: "text";
      x: number;
      y: number;
      text: string;
      size?: number;
      weight?: number;
      color?: SketchColor;
      anchor?: "start" | "middle" | "end";
      spacing?: number;
      italic?: boolean;
      opacity?: number;
    }
  | {
      kind: "circle";
      cx: number;
      cy: number;
      r: number;
      fill?: SketchColor;
      stroke?: SketchColor;
      strokeWidth?: number;
      opacity?: number;
    }
  | {
      kind: "path";
      d: string;
      fill?: SketchColor;
      stroke?: SketchColor;
      strokeWidth?: number;
      round?: boolean;
      at?: Placement;
    };

export interface FocusRect {
  x: number;
  y: number;
  w: number;
  h: number;
  r: number;
}

export interface TourScene {
  items: SketchShape[];
  focus: FocusRect;
  lift: boolean;
}

export type TourPageKey = "home" | "steps" | "dwp" | "ready" | "marlo" | "form" | "sign" | "help";

type Opts<T extends SketchShape["kind"]> = Omit<Extract<SketchShape, { kind: T }>, "kind">;
const rect = (o: Opts<"rect">): SketchShape => ({ kind: "rect", ...o });
const bar = (x: number, y: number, length: number, color: SketchColor = "line", more: Partial<Opts<"bar">> = {}): SketchShape => ({
  kind: "bar",
  x,
  y,
  length,
  color,
  ...more,
});
const text = (x: number, y: number, value: string, more: Partial<Opts<"text">> = {}): SketchShape => ({
  kind: "text",
  x,
  y,
  text: value,
  ...more,
});
const circle = (o: Opts<"circle">): SketchShape => ({ kind: "circle", ...o });
const path = (o: Opts<"path">): SketchShape => ({ kind: "path", ...o });

// Glyphs, drawn in a 24-unit box and placed where the scene needs them.
const glyph = {
  tick: (x: number, y: number, size: number, color: SketchColor): SketchShape =>
    path({ d: "M5 12.5 L10 17.5 L19 7", stroke: color, strokeWidth: 3, round: true, fill: "none", at: { x, y, scale: size / 24 } }),
  person: (x: number, y: number, size: number, color: SketchColor): SketchShape =>
    path({ d: "M12 3a4.5 4.5 0 1 1 0 9a4.5 4.5 0 1 1 0-9z M3.5 21c0-4.6 3.8-7.5 8.5-7.5s8.5 2.9 8.5 7.5z", fill: color, at: { x, y, scale: size / 24 } }),
  document: (x: number, y: number, size: number, color: SketchColor): SketchShape[] => [
    path({ d: "M6 2.5h8.5l4.5 4.5v14.5H6z", fill: "none", stroke: color, strokeWidth: 2, round: true, at: { x, y, scale: size / 24 } }),
    path({ d: "M9 11h7 M9 14.5h7 M9 18h4.5", fill: "none", stroke: color, strokeWidth: 1.8, round: true, at: { x, y, scale: size / 24 } }),
  ],
  folder: (x: number, y: number, size: number, color: SketchColor): SketchShape =>
    path({ d: "M2 6.5a2 2 0 0 1 2-2h5l2.2 2.8H20a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2z", fill: color, at: { x, y, scale: size / 24 } }),
  sparkle: (x: number, y: number, size: number, color: SketchColor): SketchShape =>
    path({ d: "M12 1.5 L14.6 9.4 L22.5 12 L14.6 14.6 L12 22.5 L9.4 14.6 L1.5 12 L9.4 9.4 Z", fill: color, at: { x, y, scale: size / 24 } }),
  handset: (x: number, y: number, size: number, color: SketchColor): SketchShape =>
    path({
      d: "M6.6 10.8c1.4 2.8 3.8 5.1 6.6 6.6l2.2-2.2c.3-.3.7-.4 1-.2 1.1.4 2.3.6 3.6.6.6 0 1 .4 1 1V20c0 .6-.4 1-1 1C10.6 21 3 13.4 3 4c0-.6.4-1 1-1h3.5c.6 0 1 .4 1 1 0 1.3.2 2.5.6 3.6.1.3 0 .7-.2 1z",
      fill: color,
      at: { x, y, scale: size / 24 },
    }),
};

function statusBar(color: SketchColor): SketchShape[] {
  return [
    text(12, 13, "9:41", { size: 7, weight: 600, color }),
    rect({ x: 134, y: 9.5, w: 2, h: 3, fill: color, r: 0.5 }),
    rect({ x: 137.5, y: 8, w: 2, h: 4.5, fill: color, r: 0.5 }),
    rect({ x: 141, y: 6.5, w: 2, h: 6, fill: color, r: 0.5 }),
    rect({ x: 147, y: 6.5, w: 14, h: 6.5, fill: "none", stroke: color, strokeWidth: 0.8, r: 1.6 }),
    rect({ x: 148.4, y: 7.9, w: 9, h: 3.7, fill: color, r: 0.8 }),
    rect({ x: 161.6, y: 8.5, w: 1.2, h: 2.5, fill: color, r: 0.5 }),
  ];
}

function tickBox(x: number, y: number, ticked: boolean, size = 12): SketchShape[] {
  if (!ticked) return [rect({ x, y, w: size, h: size, r: 3.5, fill: "none", stroke: "rule", strokeWidth: 1.3 })];
  return [rect({ x, y, w: size, h: size, r: 3.5, fill: "gold" }), glyph.tick(x + size * 0.1, y + size * 0.1, size * 0.8, "navy")];
}

function stepHeader(eyebrow: string, close: boolean): SketchShape[] {
  return [
    rect({ x: 0, y: 0, w: 180, h: 360, fill: "navy" }),
    ...statusBar("white"),
    text(14, 38, eyebrow, { size: 6.5, weight: 700, color: "gold", spacing: 1.3 }),
    ...(close ? [text(166, 38, "Close", { size: 7.5, weight: 600, color: "rule", anchor: "end" })] : []),
    rect({ x: 14, y: 42, w: 18, h: 1.5, fill: "gold", r: 0.75 }),
  ];
}

/** A navy top whose lower corners are rounded, over the paper page. */
function navyTop(height: number): SketchShape[] {
  return [
    rect({ x: 0, y: 0, w: 180, h: 360, fill: "paper" }),
    path({ d: `M0 0H180V${height - 16}Q180 ${height} 164 ${height}H16Q0 ${height} 0 ${height - 16}Z`, fill: "navy" }),
  ];
}

const button = (x: number, y: number, w: number, h: number, fill: SketchColor, label: string, color: SketchColor, opacity?: number): SketchShape[] => [
  rect({ x, y, w, h, r: 8, fill, opacity }),
  text(x + w / 2, y + h / 2 + 2.6, label, { size: 7.5, weight: 700, color, anchor: "middle", opacity: opacity === undefined ? undefined : 0.6 }),
];

function homeScene(focus: "card" | "help"): TourScene {
  const items: SketchShape[] = [
    ...navyTop(150),
    ...statusBar("white"),
    rect({ x: 12, y: 22, w: 14, h: 14, r: 4, fill: "panel" }),
    glyph.sparkle(14.5, 24.5, 9, "gold"),
    text(31, 32.5, "Quillory", { size: 8, weight: 600, color: "white", spacing: 0.2 }),
    circle({ cx: 158, cy: 29, r: 9, fill: "panel" }),
    glyph.person(151.5, 22.5, 13, "white"),
    rect({ x: 12, y: 46, w: 20, h: 2, r: 1, fill: "gold" }),
    text(12, 67, "Good morning", { size: 16, weight: 500, color: "white", spacing: -0.3 }),
    text(12, 81, "Your PIP application is 40% done.", { size: 7, color: "rule" }),
    // The claim card.
    rect({ x: 14, y: 100, w: 152, h: 132, r: 12, fill: "white", outline: true }),
    rect({ x: 22, y: 108, w: 24, h: 24, r: 7, fill: "paper" }),
    ...glyph.document(26, 112, 16, "gold"),
    text(52, 118.5, "PIP application", { size: 9, weight: 600, color: "navy" }),
    text(52, 128, "Personal Independence Payment", { size: 6, color: "muted" }),
    text(22, 164, "4 of 10 topics covered", { size: 6.5, color: "muted" }),
    text(158, 164, "40%", { size: 7, weight: 600, color: "navy", anchor: "end" }),
    rect({ x: 22, y: 170, w: 136, h: 5, r: 2.5, fill: "paper" }),
    rect({ x: 22, y: 170, w: 54.4, h: 5, r: 2.5, fill: "gold" }),
    ...button(22, 194, 136, 30, "navy", "Continue my claim", "white"),
    // The two tiles.
    rect({ x: 14, y: 242, w: 72, h: 76, r: 12, fill: "soft", stroke: "rule", strokeWidth: 1, dash: "3 2" }),
    rect({ x: 22, y: 250, w: 18, h: 18, r: 5, fill: "white" }),
    glyph.folder(24, 252, 14, "muted"),
    text(22, 289, "My claims", { size: 8, weight: 600, color: "muted" }),
    rect({ x: 22, y: 295, w: 42, h: 10, r: 5, fill: "white" }),
    text(43, 302, "COMING SOON", { size: 4.5, weight: 700, color: "muted", anchor: "middle", spacing: 0.3 }),
    rect({ x: 94, y: 242, w: 72, h: 76, r: 12, fill: "white", outline: true }),
    rect({ x: 102, y: 250, w: 18, h: 18, r: 5, fill: "paper" }),
    glyph.person(104, 252, 14, "navy"),
    text(102, 289, "Account", { size: 8, weight: 600, color: "navy" }),
    text(102, 298, "Details, password,", { size: 5, color: "muted" }),
    text(102, 305, "sign out", { size: 5, color: "muted" }),
    // The help line.
    text(90, 330, "Need help? Call us free", { size: 5.5, color: "muted", anchor: "middle" }),
    text(90, 349, HELP_PHONE, { size: 7.5, weight: 600, color: "navy", anchor: "middle" }),
  ];
  const frame = focus === "card" ? { x: 22, y: 194, w: 136, h: 30, r: 8 } : { x: 44, y: 333, w: 92, h: 26, r: 7 };
  return { items, focus: frame, lift: true };
}

function stepsScene(): TourScene {
  return {
    items: [
      ...navyTop(120),
      ...statusBar("white"),
      circle({ cx: 36, cy: 70, r: 18, fill: "none", stroke: "gold", strokeWidth: 5 }),
      text(36, 73.5, "1/3", { size: 9, weight: 700, color: "white", anchor: "middle" }),
      text(62, 62, "Your call with", { size: 10, weight: 600, color: "white" }),
      text(62, 75, "Marlo", { size: 10, weight: 600, color: "white" }),
      text(62, 89, "Your next step. Tap any", { size: 6, color: "rule" }),
      text(62, 97, "row to open it.", { size: 6, color: "rule" }),
      rect({ x: 14, y: 130, w: 152, h: 160, r: 12, fill: "white", outline: true }),
      circle({ cx: 30, cy: 150, r: 7, fill: "gold" }),
      glyph.tick(24.5, 144.5, 11, "navy"),
      text(44, 152.5, "Register with the DWP", { size: 7, weight: 600, color: "navy" }),
      text(158, 152.5, "Done", { size: 6.5, color: "muted", anchor: "end" }),
      rect({ x: 22, y: 166, w: 136, h: 0.8, fill: "line" }),
      circle({ cx: 30, cy: 182, r: 7, fill: "none", stroke: "navy", strokeWidth: 1.6 }),
      circle({ cx: 30, cy: 182, r: 2.5, fill: "navy" }),
      text(44, 185, "Your call with Marlo", { size: 7.5, weight: 700, color: "navy" }),
      bar(44, 192, 100),
      bar(44, 197.5, 90),
      bar(44, 203, 64),
      ...button(42, 208, 116, 28, "gold", "Get ready and call Marlo", "navy"),
      rect({ x: 22, y: 248, w: 136, h: 0.8, fill: "line" }),
      circle({ cx: 30, cy: 268, r: 7, fill: "none", stroke: "rule", strokeWidth: 1.4 }),
      text(44, 270.5, "Check and submit your form", { size: 7, color: "muted" }),
    ],
    focus: { x: 42, y: 208, w: 116, h: 28, r: 8 },
    lift: true,
  };
}

function dwpScene(): TourScene {
  const rows: [string, boolean][] = [
    ["Personal details", true],
    ["Your GP", true],
    ["Time outside Great Britain", false],
    ["Hospital or care home stays", false],
  ];
  const items: SketchShape[] = [
    ...stepHeader("STEP 1 OF 3", true),
    text(14, 62, "Register your claim", { size: 12, weight: 600, color: "white" }),
    text(14, 77, "with the DWP", { size: 12, weight: 600, color: "white" }),
    bar(14, 86, 140, "rule", { opacity: 0.45 }),
    bar(14, 92, 122, "rule", { opacity: 0.45 }),
    bar(14, 98, 86, "rule", { opacity: 0.45 }),
    rect({ x: 14, y: 108, w: 152, h: 44, r: 10, fill: "panel" }),
    text(26, 130, "0800 917 2222", { size: 13, weight: 700, color: "white" }),
    text(26, 143, "Monday to Friday, 8am to 5pm.", { size: 6, color: "rule" }),
    text(14, 170, "What to have beside you", { size: 7.5, weight: 600, color: "white" }),
    text(166, 170, "2 of 4", { size: 7, weight: 600, color: "gold", anchor: "end" }),
  ];
  rows.forEach(([name, ticked], i) => {
    const y = 178 + i * 25;
    items.push(
      ...tickBox(14, y + 5, ticked, 11),
      text(32, y + 11, name, { size: 6.5, weight: 600, color: ticked ? "rule" : "white" }),
      bar(32, y + 16, 60, "rule", { opacity: 0.35, height: 2.5 }),
    );
    if (i < rows.length - 1) items.push(rect({ x: 14, y: y + 24, w: 152, h: 0.8, fill: "sep" }));
  });
  items.push(
    rect({ x: 14, y: 282, w: 152, h: 26, r: 8, fill: "none", stroke: "rule", strokeWidth: 1 }),
    text(90, 297.5, "Call the DWP", { size: 7.5, weight: 600, color: "white", anchor: "middle" }),
    ...button(14, 316, 152, 30, "gold", "I’ve registered my claim", "navy"),
  );
  return { items, focus: { x: 14, y: 316, w: 152, h: 30, r: 8 }, lift: true };
}

function readyScene(): TourScene {
  const done: [string, string][] = [
    ["National Insurance number", "QQ 12 34 56 C · saved to your claim"],
    ["GP details", "Dr Amira Shah, Kirkgate Surgery"],
    ["Adjustments at an assessment", "None needed"],
  ];
  const items: SketchShape[] = [
    ...stepHeader("STEP 2 OF 3", true),
    text(14, 64, "Your call with Marlo", { size: 12, weight: 600, color: "white" }),
    bar(14, 74, 140, "rule", { opacity: 0.45 }),
    bar(14, 80, 116, "rule", { opacity: 0.45 }),
    bar(14, 86, 80, "rule", { opacity: 0.45 }),
    text(14, 106, "Before she rings", { size: 7.5, weight: 600, color: "white" }),
    text(166, 106, "3 of 4", { size: 7, weight: 600, color: "gold", anchor: "end" }),
  ];
  done.forEach(([title, detail], i) => {
    const y = 120 + i * 32;
    items.push(
      ...tickBox(18, y + 4, true, 11),
      text(36, y + 10, title, { size: 6.5, weight: 600, color: "white" }),
      text(36, y + 19, detail, { size: 5.3, color: "rule" }),
      rect({ x: 18, y: y + 28, w: 144, h: 0.8, fill: "sep" }),
    );
  });
  items.push(
    ...tickBox(18, 220, false, 11),
    text(36, 226, "Supporting evidence", { size: 6.5, weight: 600, color: "white" }),
    bar(36, 231, 100, "rule", { opacity: 0.35, height: 2.5 }),
    bar(36, 236, 76, "rule", { opacity: 0.35, height: 2.5 }),
    rect({ x: 36, y: 243, w: 44, h: 15, r: 4, fill: "none", stroke: "rule", strokeWidth: 0.9 }),
    text(58, 252.5, "Add a file", { size: 5.5, weight: 600, color: "white", anchor: "middle" }),
    rect({ x: 88, y: 246.5, w: 8, h: 8, r: 2, fill: "none", stroke: "rule", strokeWidth: 0.9 }),
    text(100, 252.5, "I have no evidence to add", { size: 5, color: "rule" }),
    text(14, 284, `Stuck? Ring us on ${HELP_PHONE}.`, { size: 5.5, color: "rule" }),
    text(14, 296, "Finish all four to unlock the call.", { size: 6, weight: 600, color: "white" }),
    ...button(14, 310, 152, 30, "gold", "Ask Marlo to call me", "navy", 0.45),
  );
  return { items, focus: { x: 12, y: 116, w: 156, h: 152, r: 10 }, lift: true };
}

function marloScene(): TourScene {
  return {
    items: [
      ...stepHeader("STEP 2 OF 3", false),
      text(14, 62, "Marlo is ringing", { size: 12, weight: 600, color: "white" }),
      text(14, 77, "you now", { size: 12, weight: 600, color: "white" }),
      circle({ cx: 90, cy: 150, r: 52, fill: "none", stroke: "gold", strokeWidth: 1, opacity: 0.25 }),
      circle({ cx: 90, cy: 150, r: 43, fill: "none", stroke: "gold", strokeWidth: 1, opacity: 0.5 }),
      circle({ cx: 90, cy: 150, r: 34, fill: "gold" }),
      glyph.handset(75, 135, 30, "navy"),
      rect({ x: 0, y: 222, w: 180, h: 160, r: 18, fill: "white" }),
      text(90, 244, "ANSWER YOUR PHONE", { size: 5.5, weight: 700, color: "muted", anchor: "middle", spacing: 1.2 }),
      text(90, 261, "Take your time", { size: 11, weight: 600, color: "navy", anchor: "middle" }),
      bar(30, 272, 120),
      bar(36, 278, 108),
      bar(30, 284, 120),
      bar(50, 290, 80),
      ...button(14, 310, 152, 30, "gold", "Back to my list", "navy"),
    ],
    focus: { x: 56, y: 116, w: 68, h: 68, r: 34 },
    lift: true,
  };
}

function formScene(): TourScene {
  const radios = [132, 148, 164];
  return {
    items: [
      rect({ x: 0, y: 0, w: 180, h: 360, fill: "navy" }),
      ...statusBar("white"),
      text(10, 31, "4 of 9 sections · Read each section", { size: 6, weight: 600, color: "white" }),
      text(170, 31, "44%", { size: 6.5, weight: 700, color: "gold", anchor: "end" }),
      rect({ x: 10, y: 37, w: 160, h: 2.5, r: 1.25, fill: "sep" }),
      rect({ x: 10, y: 37, w: 70.4, h: 2.5, r: 1.25, fill: "gold" }),
      rect({ x: 6, y: 48, w: 168, h: 260, r: 12, fill: "white", stroke: "gold", strokeWidth: 1.5 }),
      rect({ x: 12, y: 54, w: 156, h: 16, r: 3, fill: "govblack" }),
      text(18, 65, "GOV.UK", { size: 7, weight: 700, color: "white" }),
      rect({ x: 12, y: 70, w: 156, h: 2, fill: "govblue" }),
      text(18, 86, "Section 4 of 9", { size: 5.5, color: "govgrey" }),
      text(18, 101, "Preparing food", { size: 11, weight: 700, color: "govblack" }),
      bar(18, 108, 130, "rule"),
      bar(18, 114, 100, "rule"),
      ...radios.flatMap((cy, i): SketchShape[] => [
        circle({ cx: 24, cy, r: 5, fill: "white", stroke: "govblack", strokeWidth: 1.2 }),
        ...(i === 0 ? [circle({ cx: 24, cy, r: 2.6, fill: "govblack" })] : []),
        bar(34, cy - 1.5, 80 - i * 12, "rule"),
      ]),
      text(18, 186, "Tell us more", { size: 6.5, weight: 700, color: "govblack" }),
      rect({ x: 18, y: 192, w: 144, h: 50, fill: "white", stroke: "govblack", strokeWidth: 1.2 }),
      bar(24, 200, 110, "rule"),
      bar(24, 206, 120, "rule"),
      bar(24, 212, 80, "rule"),
      rect({ x: 106, y: 209.5, w: 1.2, h: 7, fill: "navy" }),
      rect({ x: 18, y: 254, w: 56, h: 20, fill: "govdark" }),
      rect({ x: 18, y: 254, w: 56, h: 18, fill: "govgreen" }),
      text(46, 265.5, "Continue", { size: 6.5, weight: 600, color: "white", anchor: "middle" }),
      text(90, 324, "Marlo types each section in for you", { size: 6.5, color: "rule", anchor: "middle" }),
      rect({ x: 14, y: 332, w: 152, h: 22, r: 8, fill: "panel" }),
      text(90, 345.5, "Start filling my form", { size: 7, weight: 600, color: "white", anchor: "middle" }),
    ],
    focus: { x: 6, y: 48, w: 168, h: 260, r: 12 },
    lift: false,
  };
}

function signScene(): TourScene {
  const statements = [
    ["The answers in this form are", "true and complete, as far", "as I know."],
    ["I’m submitting this claim", "myself. Quillory helped", "me prepare it."],
  ];
  const items: SketchShape[] = [
    ...stepHeader("DECLARATION", false),
    text(14, 62, "Before this goes", { size: 12, weight: 600, color: "white" }),
    text(14, 77, "to the DWP", { size: 12, weight: 600, color: "white" }),
    rect({ x: 14, y: 90, w: 152, h: 152, r: 12, fill: "white" }),
  ];
  statements.forEach((lines, i) => {
    const y = 100 + i * 38;
    items.push(...tickBox(24, y, true, 11));
    lines.forEach((line, j) => items.push(text(42, y + 7 + j * 8.5, line, { size: 6.2, color: "navy" })));
  });
  items.push(
    text(90, 208, "Ada Lovelace", { size: 15, color: "navy", anchor: "middle", italic: true }),
    rect({ x: 28, y: 213, w: 124, h: 1, fill: "navy" }),
    text(90, 230, "Type your full name to sign", { size: 5.5, color: "muted", anchor: "middle" }),
    ...button(14, 256, 152, 30, "gold", "Sign and go to submit", "navy"),
    text(90, 304, "Next, press Submit application", { size: 6, color: "rule", anchor: "middle" }),
    text(90, 314, "on the GOV.UK form. Only you can send it.", { size: 6, color: "rule", anchor: "middle" }),
  );
  return { items, focus: { x: 22, y: 186, w: 136, h: 32, r: 6 }, lift: true };
}

export const TOUR_SCENES: Record<TourPageKey, TourScene> = {
  home: homeScene("card"),
  steps: stepsScene(),
  dwp: dwpScene(),
  ready: readyScene(),
  marlo: marloScene(),
  form: formScene(),
  sign: signScene(),
  help: homeScene("help"),
};
