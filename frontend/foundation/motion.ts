/**
 * A small frame-by-frame animation driver: timed values with easing and a damped spring, advanced on
 * requestAnimationFrame without re-rendering any component.
 */

export type Easing = (t: number) => number;

export const easing = {
  linear: (t: number) => t,
  outCubic: (t: number) => 1 - Math.pow(1 - t, 3),
  inCubic: (t: number) => t * t * t,
  inOutQuad: (t: number) => (t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2),
} satisfies Record<string, Easing>;

export interface Timing {
  delay: number;
  duration: number;
  easing: Easing;
}

/** The value (0 to 1) of a timed animation `elapsed` ms after its start, delay included. */
export function timingValue(elapsed: number, t: Timing): number {
  if (elapsed <= t.delay) return 0;
  if (t.duration <= 0 || elapsed >= t.delay + t.duration) return 1;
  return t.easing((elapsed - t.delay) / t.duration);
}

export interface SpringConfig {
  damping: number;
  stiffness: number;
  mass: number;
}

/**
 * A spring from 0 towards 1, starting at rest; its overshoot is not clamped. The state is integrated in
 * fixed 1 ms steps so that the path does not depend on the frame rate.
 */
export class Spring {
  private x = 0;
  private v = 0;
  private t = 0;
  constructor(private readonly config: SpringConfig, private readonly target = 1) {}

  /** The spring's value `elapsed` ms after its start (elapsed must not go backwards). */
  valueAt(elapsed: number): number {
    const { damping, stiffness, mass } = this.config;
    const dt = 0.001;
    while (this.t < elapsed) {
      const force = -stiffness * (this.x - this.target) - damping * this.v;
      this.v += (force / mass) * dt;
      this.x += this.v * dt;
      this.t += 1;
    }
    return this.x;
  }
}

/** Whether the system asks for reduced motion; read once, when the front end starts. */
export const REDUCED_MOTION: boolean =
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

/**
 * Calls `frame` with the elapsed milliseconds on every animation frame until it returns false.
 * Gives a function that stops the loop.
 */
export function runFrames(frame: (elapsed: number) => boolean): () => void {
  let start: number | null = null;
  let id = 0;
  let stopped = false;
  const step = (now: number) => {
    if (stopped) return;
    if (start === null) start = now;
    if (frame(now - start)) id = requestAnimationFrame(step);
  };
  id = requestAnimationFrame(step);
  return () => {
    stopped = true;
    cancelAnimationFrame(id);
  };
}
