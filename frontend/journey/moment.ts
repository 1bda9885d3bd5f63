// Drives the step screens' short animations: each value is written straight to the element's style on
// every frame, without re-rendering. Under the system's reduced-motion setting the end state shows at once.
import { useEffect, useRef, type RefObject } from "react";
import { REDUCED_MOTION, runFrames, Spring } from "../foundation/motion";

/** A spring given as friction and tension, in the damped-spring terms of the motion driver. */
export function springFromFrictionTension(friction: number, tension: number) {
  return { damping: (friction - 8) * 3 + 25, stiffness: (tension - 30) * 3.62 + 194, mass: 1 };
}

/** Ease in and out (a cubic Bézier of 0.42, 0, 0.58, 1), the default easing of timed moves. */
export function easeInOut(t: number): number {
  // Solve the curve's x for t by bisection, then give its y.
  const bez = (p1: number, p2: number, s: number) => 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 30; i++) {
    const mid = (lo + hi) / 2;
    if (bez(0.42, 0.58, mid) < t) lo = mid;
    else hi = mid;
  }
  return bez(0, 1, (lo + hi) / 2);
}

export function easeOut(t: number): number {
  return 1 - Math.pow(1 - t, 3);
}

/** Whether the system asks for reduced motion right now. */
export function reducedMotion(): boolean {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return REDUCED_MOTION;
  return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/**
 * Runs `frame(elapsed)` on every animation frame while the component is shown, until it returns false;
 * with reduced motion, calls `end()` once instead.
 */
export function useFrames(frame: (elapsed: number) => boolean, end: () => void): void {
  const f = useRef(frame);
  const e = useRef(end);
  f.current = frame;
  e.current = end;
  useEffect(() => {
    if (reducedMotion()) {
      e.current();
      return undefined;
    }
    return runFrames((elapsed) => f.current(elapsed));
  }, []);
}

/** A spring from 0 to 1 that reports when it has come to rest. */
export function springTo1(friction: number, tension: number) {
  const spring = new Spring(springFromFrictionTension(friction, tension));
  let restSince: number | null = null;
  return (elapsed: number): { value: number; resting: boolean } => {
    const value = spring.valueAt(elapsed);
    if (Math.abs(value - 1) < 0.002) restSince ??= elapsed;
    else restSince = null;
    return { value, resting: restSince !== null && elapsed - restSince > 80 };
  };
}

export function setStyle(ref: RefObject<HTMLElement | null>, style: Partial<CSSStyleDeclaration>): void {
  if (ref.current) Object.assign(ref.current.style, style);
}
