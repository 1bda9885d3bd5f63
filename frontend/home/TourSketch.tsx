// The tour's drawing: a phone seen at an angle on a dotted floor, its screen showing one scene,
// with the scene's focus framed in gold and, on most pages, lifted off the phone as a raised card.
import type { ReactElement } from "react";
import {
  SKETCH_COLORS,
  TOUR_SCENES,
  type FocusRect,
  type SketchColor,
  type SketchShape,
  type TourPageKey,
} from "./tour-scenes";

export type Point = readonly [number, number];

/** The projection of the screen onto the drawing: x runs 30° down to the right, y straight down. */
export const PROJECTION = [0.64084, 0.37, 0, 0.74, 140, 24] as const;
const MATRIX = `matrix(${PROJECTION.join(" ")})`;

/** The floor's reach down to the left, and the lift of the raised card (drawing units). */
export const T: Point = [-66, 38];
export const G: Point = [-28, 16];

export const OUTLINE = "#E6EAF5";
const FLOOR_DOT = "#8A97BE";
const FACE = "#0F2050";

export function project([x, y]: Point): Point {
  const [a, b, c, d, e, f] = PROJECTION;
  return [a * x + c * y + e, b * x + d * y + f];
}

const add = (p: Point, q: Point): Point => [p[0] + q[0], p[1] + q[1]];

/** A focus is round when twice its corner radius reaches its smaller side. */
export function isRoundFocus(focus: FocusRect): boolean {
  return 2 * focus.r >= Math.min(focus.w, focus.h);
}

/** Where the leader lines start: the focus's corners, or the midpoints of its sides when it is round. */
export function focusAnchors(focus: FocusRect): Point[] {
  const { x, y, w, h } = focus;
  if (isRoundFocus(focus)) {
    return [
      [x + w / 2, y],
      [x + w, y + h / 2],
      [x + w / 2, y + h],
      [x, y + h / 2],
    ];
  }
  return [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ];
}

/** The three gold rays at the raised card's top-left corner: each [from, to]. */
export function rays(focus: FocusRect): [Point, Point][] {
  const origin = add(project([focus.x, focus.y]), G);
  return [200, 235, 270].map((deg) => {
    const rad = (deg * Math.PI) / 180;
    const dir: Point = [Math.cos(rad), Math.sin(rad)];
    return [add(origin, [dir[0] * 6, dir[1] * 6]), add(origin, [dir[0] * 13, dir[1] * 13])];
  });
}

/** The floor under the phone's bottom edge, reaching down to the left. */
export function floorCorners(): Point[] {
  const left = project([-7, 367]);
  const right = project([187, 367]);
  return [left, right, add(right, T), add(left, T)];
}

const colour = (name: SketchColor | undefined): string =>
  name === undefined || name === "none" ? "none" : SKETCH_COLORS[name];

const points = (list: Point[]): string => list.map(([x, y]) => `${round(x)},${round(y)}`).join(" ");
const round = (n: number): number => Math.round(n * 1000) / 1000;

function Shape({ shape }: { shape: SketchShape }): ReactElement {
  switch (shape.kind) {
    case "rect": {
      const stroke = shape.outline ? OUTLINE : colour(shape.stroke);
      const strokeWidth = shape.outline ? 1.1 : (shape.strokeWidth ?? 1);
      return (
        <rect
          x={shape.x}
          y={shape.y}
          width={shape.w}
          height={shape.h}
          rx={shape.r}
          fill={colour(shape.fill)}
          stroke={stroke}
          strokeWidth={stroke === "none" ? undefined : strokeWidth}
          strokeDasharray={stroke === "none" ? undefined : shape.dash}
          opacity={shape.opacity}
        />
      );
    }
    case "bar": {
      const height = shape.height ?? 3;
      return (
        <rect
          x={shape.x}
          y={shape.y}
          width={shape.length}
          height={height}
          rx={height / 2}
          fill={colour(shape.color ?? "line")}
          opacity={shape.opacity}
        />
      );
    }
    case "text":
      return (
        <text
          x={shape.x}
          y={shape.y}
          fontSize={shape.size ?? 8}
          fontWeight={shape.weight ?? 400}
          fill={colour(shape.color ?? "navy")}
          textAnchor={shape.anchor ?? "start"}
          letterSpacing={shape.spacing}
          fontStyle={shape.italic ? "italic" : undefined}
          opacity={shape.opacity}
        >
          {shape.text}
        </text>
      );
    case "circle":
      return (
        <circle
          cx={shape.cx}
          cy={shape.cy}
          r={shape.r}
          fill={colour(shape.fill)}
          stroke={colour(shape.stroke)}
          strokeWidth={shape.strokeWidth}
          opacity={shape.opacity}
        />
      );
    case "path":
      return (
        <path
          d={shape.d}
          fill={colour(shape.fill)}
          stroke={colour(shape.stroke)}
          strokeWidth={shape.strokeWidth}
          strokeLinecap={shape.round ? "round" : undefined}
          strokeLinejoin={shape.round ? "round" : undefined}
          transform={shape.at ? `translate(${shape.at.x} ${shape.at.y}) scale(${shape.at.scale})` : undefined}
        />
      );
  }
}

function SceneContent({ items }: { items: SketchShape[] }): ReactElement {
  return (
    <>
      {items.map((shape, i) => (
        <Shape key={i} shape={shape} />
      ))}
      <rect x={68} y={5} width={44} height={12} rx={6} fill={SKETCH_COLORS.black} />
    </>
  );
}

const PHONE = { x: -7, y: -7, w: 194, h: 374, r: 26 };

export function TourSketch({ page }: { page: TourPageKey }): ReactElement {
  const scene = TOUR_SCENES[page];
  const { focus } = scene;
  const id = (part: string) => `tour-${page}-${part}`;
  const floor = floorCorners();
  const fadeFrom = project([90, 367]);
  const fadeTo = add(fadeFrom, T);
  const slab = add(G, [3.5, -2]);

  return (
    <svg
      viewBox="0 0 320 420"
      width="100%"
      height="100%"
      preserveAspectRatio="xMidYMid meet"
      aria-hidden="true"
      focusable="false"
      fontFamily="system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif"
      data-page={page}
    >
      <defs>
        <pattern id={id("dots")} width={3} height={3} patternUnits="userSpaceOnUse">
          <circle cx={1} cy={1} r={0.62} fill={FLOOR_DOT} />
        </pattern>
        <linearGradient
          id={id("fade")}
          gradientUnits="userSpaceOnUse"
          x1={fadeFrom[0]}
          y1={fadeFrom[1]}
          x2={fadeTo[0]}
          y2={fadeTo[1]}
        >
          <stop offset="0" stopColor={SKETCH_COLORS.navy} stopOpacity={0} />
          <stop offset="1" stopColor={SKETCH_COLORS.navy} stopOpacity={1} />
        </linearGradient>
        <clipPath id={id("screen")}>
          <rect x={0} y={0} width={180} height={360} rx={20} />
        </clipPath>
        <clipPath id={id("focus")}>
          <rect x={focus.x} y={focus.y} width={focus.w} height={focus.h} rx={focus.r} />
        </clipPath>
      </defs>

      <g data-part="floor">
        <polygon points={points(floor)} fill={`url(#${id("dots")})`} />
        <polygon points={points(floor)} fill={`url(#${id("fade")})`} />
      </g>

      <g data-part="edge">
        {[8, 7, 6, 5, 4, 3, 2, 1].map((k) => (
          <g key={k} transform={`translate(${round((9.5 * k) / 8)} ${round((-5.5 * k) / 8)}) ${MATRIX}`}>
            <rect x={PHONE.x} y={PHONE.y} width={PHONE.w} height={PHONE.h} rx={PHONE.r} fill={OUTLINE} />
          </g>
        ))}
      </g>

      <g data-part="phone" transform={MATRIX}>
        <rect x={PHONE.x} y={PHONE.y} width={PHONE.w} height={PHONE.h} rx={PHONE.r} fill={FACE} stroke={OUTLINE} strokeWidth={1.6} />
        <g clipPath={`url(#${id("screen")})`}>
          <SceneContent items={scene.items} />
        </g>
        <rect x={0} y={0} width={180} height={360} rx={20} fill="none" stroke={OUTLINE} strokeWidth={1} />
        <rect
          data-part="focus-frame"
          x={focus.x}
          y={focus.y}
          width={focus.w}
          height={focus.h}
          rx={focus.r}
          fill="none"
          stroke={SKETCH_COLORS.gold}
          strokeWidth={2.4}
        />
      </g>

      {scene.lift && (
        <g data-part="lift">
          {focusAnchors(focus).map((anchor, i) => {
            const from = project(anchor);
            const to = add(from, G);
            return (
              <line
                key={i}
                data-part="leader"
                x1={round(from[0])}
                y1={round(from[1])}
                x2={round(to[0])}
                y2={round(to[1])}
                stroke={OUTLINE}
                strokeWidth={0.9}
                strokeDasharray="2 2"
              />
            );
          })}
          <g transform={`translate(${slab[0]} ${slab[1]}) ${MATRIX}`}>
            <rect x={focus.x} y={focus.y} width={focus.w} height={focus.h} rx={focus.r} fill={OUTLINE} />
          </g>
          <g data-part="card" transform={`translate(${G[0]} ${G[1]}) ${MATRIX}`}>
            <g clipPath={`url(#${id("focus")})`}>
              <SceneContent items={scene.items} />
            </g>
            <rect x={focus.x} y={focus.y} width={focus.w} height={focus.h} rx={focus.r} fill="none" stroke={OUTLINE} strokeWidth={1.4} />
          </g>
          {rays(focus).map(([from, to], i) => (
            <line
              key={i}
              data-part="ray"
              x1={round(from[0])}
              y1={round(from[1])}
              x2={round(to[0])}
              y2={round(to[1])}
              stroke={SKETCH_COLORS.gold}
              strokeWidth={1.8}
              strokeLinecap="round"
            />
          ))}
        </g>
      )}
    </svg>
  );
}
