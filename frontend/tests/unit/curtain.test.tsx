import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { OVERHANG, OpeningCurtain } from "../../foundation/curtain";

// Animation frames are run by hand, each at a chosen time, so the curtain's values can be read at the
// exact moments that matter.
let queued: FrameRequestCallback[] = [];
beforeEach(() => {
  queued = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => queued.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => (queued = []));
});
afterEach(() => vi.unstubAllGlobals());

const START = 5000;
/** Runs the frames waiting now, at `elapsed` ms after the curtain's first frame. */
function frameAt(elapsed: number) {
  const run = queued;
  queued = [];
  act(() => run.forEach((cb) => cb(START + elapsed)));
}

function look() {
  const sheet = screen.getByTestId("opening-curtain");
  const [mark, name, line] = Array.from(sheet.children) as HTMLElement[];
  return {
    mark: { opacity: Number(mark.style.opacity), scale: Number(/scale\(([-\d.e]+)\)/.exec(mark.style.transform)?.[1]) },
    name: { opacity: Number(name.style.opacity), y: name.style.transform },
    line: line.style.transform,
    sheet: { y: sheet.style.transform, opacity: sheet.style.opacity },
  };
}

describe("the opening curtain's own timings", () => {
  test("normal motion: the name, the line and the lift run on their delays, and onDone comes once at 1750 ms", () => {
    const onDone = vi.fn();
    render(<OpeningCurtain onDone={onDone} reducedMotion={false} />);
    const lift = (share: number) => `translateY(${-share * (window.innerHeight + OVERHANG)}px)`;

    frameAt(0);
    expect(look()).toMatchObject({ name: { opacity: 0 }, line: "scaleX(0)", sheet: { y: lift(0) } });
    frameAt(250);
    expect(look().name.opacity).toBe(0);
    frameAt(475); // halfway through the name's 450 ms, eased out cubically
    expect(look().name).toEqual({ opacity: 0.875, y: "translateY(3px)" });
    expect(look().line).toBe("scaleX(0)");
    frameAt(725); // halfway through the line's 350 ms after its 550 ms delay
    expect(look().line).toBe("scaleX(0.875)");
    frameAt(1200);
    expect(look()).toMatchObject({ name: { opacity: 1 }, line: "scaleX(1)", sheet: { y: lift(0) } });
    frameAt(1475); // halfway through the 550 ms lift, eased in cubically
    expect(look().sheet.y).toBe(lift(0.125));
    frameAt(1749);
    expect(onDone).not.toHaveBeenCalled();
    frameAt(1750);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(look().sheet).toEqual({ y: lift(1), opacity: "" });
    expect(queued).toEqual([]); // no frame is asked for after the end
  });

  test("normal motion: the mark springs past 1 by about 44 % and swings back", () => {
    render(<OpeningCurtain onDone={() => undefined} reducedMotion={false} />);
    let peak = 0;
    for (let t = 0; t < 1750; t += 10) {
      frameAt(t);
      peak = Math.max(peak, look().mark.scale);
    }
    expect(peak).toBeGreaterThan(1.4);
    expect(peak).toBeLessThan(1.5);
    expect(look().mark.opacity).toBe(1);
  });

  test("reduced motion: everything shows complete, stays 600 ms, fades over 300 ms, onDone at 900 ms", () => {
    const onDone = vi.fn();
    render(<OpeningCurtain onDone={onDone} reducedMotion />);
    frameAt(0);
    expect(look()).toEqual({ mark: { opacity: 1, scale: 1 }, name: { opacity: 1, y: "translateY(0px)" }, line: "scaleX(1)", sheet: { y: "", opacity: "1" } });
    frameAt(600);
    expect(look().sheet.opacity).toBe("1");
    frameAt(750); // halfway, eased in and out quadratically
    expect(look().sheet.opacity).toBe("0.5");
    frameAt(899);
    expect(onDone).not.toHaveBeenCalled();
    frameAt(900);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(look().sheet).toEqual({ y: "", opacity: "0" });
  });
});
