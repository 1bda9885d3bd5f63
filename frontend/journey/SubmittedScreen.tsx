// The submitted screen: falling confetti, a seal with the day's date, and what happens next.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { brand } from "../foundation/brand";
import { HELP_PHONE } from "../foundation/help";
import { REDUCED_MOTION, Spring, easing, runFrames, timingValue } from "../foundation/motion";
import { useRouter } from "../foundation/navigation";
import { useSharedPipRunner } from "../engine/pip-runner";
import { cover, CoverEyebrow, CoverRule, CoverTitle, GoldButton } from "./cover";
import { longDate } from "./dates";
import { usePipStatus } from "./pip-status";
import { rem } from "../foundation/ui";

/** The address the claimant can write to with questions. */
export const CONTACT_EMAIL = "help@quillorybenefits.co.uk";

export interface ConfettiPiece {
  left: number;
  delay: number;
  light: boolean;
}

export const CONFETTI: ConfettiPiece[] = Array.from({ length: 22 }, (_, i) => ({
  left: (47 * i) % 100,
  delay: (i % 7) * 140,
  light: i % 2 === 0,
}));

const FALL_MS = 1800;
const SHEET_MS = 450;
// The seal's spring, as friction 5 and tension 90 in the usual animation terms.
const SEAL_SPRING = { damping: (5 - 8) * 3 + 25, stiffness: (90 - 30) * 3.62 + 194, mass: 1 };

/** One confetti piece's place at a given progress: offset from the top, turn and opacity. */
export function confettiFrame(progress: number, height: number): { y: number; turn: number; opacity: number } {
  return {
    y: -20 + (height + 20) * progress,
    turn: 540 * progress,
    opacity: progress < 0.8 ? 1 : Math.max(0, (1 - progress) / 0.2),
  };
}

/**
 * The seal's date, under the Q. A long date ("28 September 2026") is wider than the ring's inner
 * circle is at that height, so the line is kept narrow and breaks before the year, both lines
 * inside the ring.
 */
const SEAL_DATE: CSSProperties = {
  maxWidth: rem(88),
  fontSize: rem(10),
  lineHeight: rem(12),
  letterSpacing: 0.5,
  color: brand.gold,
  textAlign: "center",
  whiteSpace: "normal",
  textWrap: "balance",
};

function NextPoint({ title, text }: { title: string; text: string }) {
  return (
    <div style={{ display: "flex", gap: 12, alignItems: "flex-start" }}>
      <span aria-hidden style={{ width: 10, height: 10, borderRadius: 5, background: brand.gold, marginTop: 6, flex: "none" }} />
      <div>
        <p style={{ margin: 0, fontSize: rem(15), fontWeight: 700, color: brand.navy }}>{title}</p>
        <p style={{ margin: 0, fontSize: rem(14), lineHeight: rem(20), color: brand.muted }}>{text}</p>
      </div>
    </div>
  );
}

export function PipSubmittedScreen() {
  const router = useRouter();
  const { claimant } = useSharedPipRunner();
  const { state } = usePipStatus();
  const [drawnAt] = useState(() => new Date().toISOString());
  const [startHeight] = useState(() => window.innerHeight);
  const pieces = useRef<(HTMLSpanElement | null)[]>([]);
  const seal = useRef<HTMLDivElement | null>(null);
  const sheet = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    const place = (fall: (i: number) => number, sealValue: number, sheetOffset: number) => {
      const height = window.innerHeight;
      CONFETTI.forEach((_, i) => {
        const el = pieces.current[i];
        if (!el) return;
        const f = confettiFrame(fall(i), height);
        el.style.transform = `translateY(${f.y}px) rotate(${f.turn}deg)`;
        el.style.opacity = String(f.opacity);
      });
      if (seal.current) {
        seal.current.style.opacity = String(Math.min(1, Math.max(0, sealValue)));
        seal.current.style.transform = `scale(${0.2 + 0.8 * sealValue})`;
      }
      if (sheet.current) sheet.current.style.transform = `translateY(${sheetOffset}px)`;
    };
    if (REDUCED_MOTION) {
      // Under reduced motion the screen shows how the animation ends.
      place(() => 1, 1, 0);
      return undefined;
    }
    const spring = new Spring(SEAL_SPRING);
    let settledAt: number | null = null;
    let lastMoving = 0;
    return runFrames((elapsed) => {
      const fall = (i: number) => {
        const share = timingValue(elapsed, { delay: CONFETTI[i].delay, duration: FALL_MS, easing: easing.linear });
        return share * share;
      };
      const s = spring.valueAt(elapsed);
      if (Math.abs(s - 1) > 0.002) lastMoving = elapsed;
      if (settledAt === null && elapsed - lastMoving > 120) settledAt = elapsed;
      const slide = settledAt === null ? 0 : timingValue(elapsed - settledAt, { delay: 0, duration: SHEET_MS, easing: easing.inOutQuad });
      place(fall, settledAt === null ? s : 1, startHeight * (1 - slide));
      const confettiDone = elapsed >= FALL_MS + CONFETTI[6].delay;
      return !(confettiDone && slide >= 1);
    });
  }, [startHeight]);

  const registered = typeof (state as Record<string, unknown>).dwpRegisteredAt === "string" ? ((state as Record<string, unknown>).dwpRegisteredAt as string) : null;
  const reference = claimant?.leadRef ? claimant.leadRef : "—";

  return (
    <div aria-live="polite" style={{ flex: 1, minHeight: 0, background: brand.navy, overflow: "hidden", position: "relative", display: "flex", flexDirection: "column" }}>
      {CONFETTI.map((p, i) => (
        <span
          key={i}
          ref={(el) => {
            pieces.current[i] = el;
          }}
          aria-hidden
          style={{
            position: "absolute",
            top: 0,
            left: `${p.left}%`,
            width: 8,
            height: 14,
            borderRadius: 2,
            background: p.light ? brand.white : brand.gold,
            pointerEvents: "none",
            transform: "translateY(-20px)",
          }}
        />
      ))}
      {/* The page scrolls when large text makes it taller than the window; the confetti fall over it. */}
      <div className="q-scroll" style={{ paddingTop: "calc(env(safe-area-inset-top) + 16px)" }}>
        <div style={{ ...cover.content, paddingTop: 0 }}>
          <CoverEyebrow>SUBMITTED</CoverEyebrow>
          <CoverRule />
          <CoverTitle top>Your claim is with the DWP</CoverTitle>
        </div>
        <div style={{ flex: "1 0 auto", display: "flex", alignItems: "center", justifyContent: "center", padding: "16px 0" }}>
          <div
            ref={seal}
            data-testid="seal"
            style={{
              width: rem(130),
              height: rem(130),
              borderRadius: "50%",
              background: brand.navy,
              border: `6px solid ${brand.gold}`,
              display: "flex",
              flexDirection: "column",
              alignItems: "center",
              justifyContent: "center",
              opacity: 0,
              transform: "scale(0.2)",
              boxSizing: "border-box",
            }}
          >
            <span style={{ fontSize: rem(56), lineHeight: rem(60), fontWeight: 700, color: brand.gold }}>Q</span>
            <span data-part="seal-date" style={SEAL_DATE}>
              {longDate(drawnAt)}
            </span>
          </div>
        </div>
        <div
          ref={sheet}
          style={{
            background: brand.white,
            borderTopLeftRadius: 20,
            borderTopRightRadius: 20,
            padding: "22px 24px calc(env(safe-area-inset-bottom) + 26px)",
            transform: `translateY(${startHeight}px)`,
          }}
        >
          <p style={{ margin: 0, fontSize: rem(12), letterSpacing: 2, fontWeight: 700, color: brand.muted }}>WHAT HAPPENS NEXT</p>
          <h3 role="heading" aria-level={3} style={{ margin: "6px 0 0", fontSize: rem(22), lineHeight: rem(26), fontWeight: 600, color: brand.navy }}>
            Well done. The hard part is over.
          </h3>
          <div style={{ margin: "12px 0 6px", display: "flex", flexDirection: "column", gap: 10 }}>
            <NextPoint title={`Backdated to ${longDate(registered)}`} text="Everything you are awarded is paid from the day you registered, however long the decision takes." />
            <NextPoint title="A decision in about 16 to 26 weeks" text="Quillory tracks your claim with the DWP and keeps you posted." />
            <NextPoint title="You may be asked to an assessment" text="The DWP tells you by letter, email or text. Tell us straight away and we will get you ready for it." />
            <NextPoint title={`Reference ${reference}`} text={`Questions any time: ${HELP_PHONE} or ${CONTACT_EMAIL}.`} />
          </div>
          <GoldButton label="Back to home" onPress={() => router.replace("/")} />
        </div>
      </div>
    </div>
  );
}
