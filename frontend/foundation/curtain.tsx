import { useEffect, useRef } from "react";
import { brand } from "./brand";
import { easing, REDUCED_MOTION, runFrames, Spring, timingValue } from "./motion";
import { SymbolView } from "./symbol";
import { rem } from "./ui";

/** How far the sheet reaches below the window, so its rounded edge is off screen at the start. */
export const OVERHANG = 40;

const NORMAL = {
  name: { delay: 250, duration: 450, easing: easing.outCubic },
  line: { delay: 550, duration: 350, easing: easing.outCubic },
  lift: { delay: 1200, duration: 550, easing: easing.inCubic },
};
const REDUCED_LIFT = { delay: 600, duration: 300, easing: easing.inOutQuad };
const MARK_SPRING = { damping: 12, stiffness: 140, mass: 4 };

interface Values {
  mark: number;
  name: number;
  line: number;
  lift: number;
}

/**
 * The opening curtain: a navy sheet with the mark, the name and a gold line, which lifts away (or fades,
 * with reduced motion) and then calls `onDone` once. Hidden from assistive technology.
 */
export function OpeningCurtain({ onDone, reducedMotion = REDUCED_MOTION }: { onDone: () => void; reducedMotion?: boolean }) {
  const sheet = useRef<HTMLDivElement>(null);
  const mark = useRef<HTMLDivElement>(null);
  const name = useRef<HTMLDivElement>(null);
  const line = useRef<HTMLDivElement>(null);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    const spring = new Spring(MARK_SPRING);
    let finished = false;
    const apply = (v: Values) => {
      if (mark.current) {
        mark.current.style.opacity = String(Math.min(v.mark, 1));
        mark.current.style.transform = `scale(${v.mark}) rotate(${-90 * (1 - v.mark)}deg)`;
      }
      if (name.current) {
        name.current.style.opacity = String(v.name);
        name.current.style.transform = `translateY(${24 * (1 - v.name)}px)`;
      }
      if (line.current) line.current.style.transform = `scaleX(${v.line})`;
      if (sheet.current) {
        if (reducedMotion) sheet.current.style.opacity = String(1 - v.lift);
        else sheet.current.style.transform = `translateY(${-v.lift * (window.innerHeight + OVERHANG)}px)`;
      }
    };
    const stop = runFrames((elapsed) => {
      const v: Values = reducedMotion
        ? { mark: 1, name: 1, line: 1, lift: timingValue(elapsed, REDUCED_LIFT) }
        : {
            mark: spring.valueAt(elapsed),
            name: timingValue(elapsed, NORMAL.name),
            line: timingValue(elapsed, NORMAL.line),
            lift: timingValue(elapsed, NORMAL.lift),
          };
      apply(v);
      if (v.lift >= 1 && !finished) {
        finished = true;
        done.current();
        return false;
      }
      return true;
    });
    return stop;
  }, [reducedMotion]);

  const still = reducedMotion;
  return (
    <div
      ref={sheet}
      data-testid="opening-curtain"
      aria-hidden
      style={{
        position: "absolute",
        top: 0,
        left: 0,
        right: 0,
        bottom: -OVERHANG,
        paddingBottom: OVERHANG,
        background: brand.navy,
        borderBottomLeftRadius: 32,
        borderBottomRightRadius: 32,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 16,
        zIndex: 10,
        willChange: "transform, opacity",
      }}
    >
      <div
        ref={mark}
        style={{
          width: 64,
          height: 64,
          borderRadius: 18,
          background: "rgba(255,255,255,0.12)",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          opacity: still ? 1 : 0,
          transform: still ? "none" : "scale(0) rotate(-90deg)",
        }}
      >
        <SymbolView name="auto_awesome" size={30} color={brand.gold} />
      </div>
      <div
        ref={name}
        style={{ fontSize: rem(30), fontWeight: 600, letterSpacing: 0.4, color: brand.white, opacity: still ? 1 : 0, transform: still ? "none" : "translateY(24px)" }}
      >
        Quillory
      </div>
      <div ref={line} style={{ width: 56, height: 3, background: brand.gold, transformOrigin: "left center", transform: still ? "none" : "scaleX(0)" }} />
    </div>
  );
}
