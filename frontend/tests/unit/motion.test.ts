import { describe, expect, test } from "vitest";
import { easing, Spring, timingValue } from "../../foundation/motion";

describe("timed values and the spring", () => {
  test("a spring overshoots without clamping and settles at its target", () => {
    const spring = new Spring({ damping: 12, stiffness: 140, mass: 4 });
    let peak = 0;
    for (let t = 0; t <= 4000; t += 16) peak = Math.max(peak, spring.valueAt(t));
    expect(peak).toBeGreaterThan(1.4);
    expect(peak).toBeLessThan(1.5);
    expect(spring.valueAt(20000)).toBeCloseTo(1, 3);
  });

  test.each([
    // delay, duration, easing, elapsed, expected
    [250, 450, easing.outCubic, 250, 0],
    [250, 450, easing.outCubic, 475, 0.875],
    [1200, 550, easing.inCubic, 1750, 1],
    [1200, 550, easing.inCubic, 1475, 0.125],
    [600, 300, easing.inOutQuad, 750, 0.5],
    [600, 300, easing.inOutQuad, 5000, 1],
  ])("delay %i over %i ms at %i ms", (delay, duration, ease, elapsed, expected) => {
    expect(timingValue(elapsed, { delay, duration, easing: ease })).toBeCloseTo(expected, 5);
  });
});
