// Step 2: the four preparation items, then the request for Marlo to ring the claimant.
import { useCallback, useEffect, useRef, useState } from "react";
import { brand } from "../foundation/brand";
import { focusWithin, useRouter } from "../foundation/navigation";
import { SymbolView } from "../foundation/symbol";
import { dimmed, Pressable, ScrollView, Spinner } from "../foundation/ui";
import { callCounts, readyItemCount } from "./checklist";
import { failureText, useAdditionalInformation, useNiNumber } from "./claim-details";
import { useEvidence } from "./evidence-hook";
import { easeInOut, easeOut, setStyle, useFrames } from "./moment";
import { HelpLine, navy, stepContent, topRowFirst } from "./navy";
import { usePipStatus } from "./pip-status";
import { AdjustmentsItem, EvidenceItem, GpItem, NiNumberItem } from "./PrepItems";
import { requestPipDial } from "./requests";

export const DIAL_FAILED = "We couldn't start the call";

export type DialState = "idle" | "calling" | "called" | "failed";

export function usePipDial() {
  const [dialState, setDialState] = useState<DialState>("idle");
  const [dialError, setDialError] = useState("");
  const requestCall = useCallback(async () => {
    setDialState("calling");
    setDialError("");
    try {
      await requestPipDial();
      setDialState("called");
    } catch (err) {
      setDialError(failureText(err, DIAL_FAILED));
      setDialState("failed");
    }
  }, []);
  return { dialState, dialError, requestCall };
}

/** The call step's line under its title. */
export function callLine(done: boolean, partWay: boolean, toGo: number): string {
  if (done) return "Done. Marlo has everything she needs. Change anything here before you open your form.";
  if (partWay) return `Marlo will ring your phone and pick up where you left off. ${toGo} ${toGo === 1 ? "topic" : "topics"} to go.`;
  return "Marlo rings your phone and asks about your day-to-day. Up to an hour, whenever suits you. Stop any time and she picks up where you left off.";
}

/** The call button's look while it cannot be pressed. */
const CALL_FADED = dimmed(brand.gold, navy.disabled.opacity);

export default function CallMarloScreen() {
  const router = useRouter();
  const { state: pipState } = usePipStatus();
  const ni = useNiNumber();
  const info = useAdditionalInformation();
  const evidence = useEvidence();
  const { dialState, dialError, requestCall } = usePipDial();

  const done = pipState.stage === "ready";
  const counts = callCounts(pipState);
  const partWay = counts !== null && counts.completed < counts.total;
  const toGo = partWay ? counts!.total - counts!.completed : 0;
  const readyCount = readyItemCount({
    niNumber: ni.niNumber,
    gpSaved: info.gp !== null,
    adjustmentsSaved: info.adjustments !== null,
    evidenceCount: evidence.files.length,
    noEvidence: evidence.noEvidence,
  });
  const canCall = readyCount === 4 || pipState.stage === "in_progress";
  const calling = dialState === "calling";
  const callDisabled = !canCall || calling;
  const called = dialState === "called";

  return (
    <div style={navy.page}>
      <ScrollView contentStyle={stepContent} style={called ? { visibility: "hidden" } : undefined}>
        <div aria-hidden style={navy.rule} />
        <h1 style={navy.title}>{partWay ? "Carry on with Marlo" : "Your call with Marlo"}</h1>
        <div style={{ ...navy.topRow, ...topRowFirst }}>
          <p style={navy.eyebrow}>STEP 2 OF 3</p>
          <Pressable onPress={() => router.back()} style={({ pressed }) => ({ margin: -8, padding: 8, ...(pressed ? navy.pressed : null) })}>
            <span style={navy.close}>Close</span>
          </Pressable>
        </div>
        <p style={navy.line}>{callLine(done, partWay, toGo)}</p>
        <div style={navy.sectionLead}>
          <h3 style={navy.sectionTitle}>{done ? "For your form" : "Before she rings"}</h3>
          <span data-part="section-count" style={navy.sectionCount}>
            {readyCount} of 4
          </span>
        </div>
        <NiNumberItem niNumber={ni.niNumber} saveState={ni.saveState} saveError={ni.saveError} onSave={ni.save} />
        <GpItem saved={info.gp} onSave={info.saveGp} />
        <AdjustmentsItem saved={info.adjustments} onSave={info.saveAdjustments} />
        <EvidenceItem
          files={evidence.files}
          noEvidence={evidence.noEvidence}
          error={evidence.error}
          onAdd={() => void evidence.add()}
          onRemove={evidence.remove}
          onToggleNoEvidence={evidence.toggleNoEvidence}
        />
        <HelpLine />
        {!done ? (
          <>
            {!canCall ? <p style={{ ...navy.small, marginTop: 16 }}>Finish all four to unlock the call.</p> : null}
            <Pressable
              className="q-gold"
              onPress={() => void requestCall()}
              disabled={callDisabled}
              busy={calling}
              style={({ pressed }) => ({
                ...navy.goldButton,
                flexDirection: "row",
                gap: 10,
                ...(callDisabled ? CALL_FADED.area : pressed ? navy.pressed : null),
              })}
            >
              {calling ? (
                <span style={{ display: "flex", ...CALL_FADED.content }}>
                  <Spinner color={brand.navy} />
                </span>
              ) : null}
              <span style={{ ...navy.goldLabel, ...(callDisabled ? CALL_FADED.content : null) }}>{calling ? "Calling you…" : partWay ? "Ask Marlo to call me back" : "Ask Marlo to call me"}</span>
            </Pressable>
            {dialState === "failed" ? (
              <p role="alert" style={navy.error}>
                {dialError}
              </p>
            ) : null}
          </>
        ) : null}
      </ScrollView>
      {called ? <RingingMoment partWay={partWay} onBack={() => router.back()} /> : null}
    </div>
  );
}

export function RingingMoment({ partWay, onBack }: { partWay: boolean; onBack: () => void }) {
  // The moment takes the place of the screen beneath it: focus moves to its heading.
  const moment = useRef<HTMLDivElement>(null);
  useEffect(() => focusWithin(moment.current!, true), []);
  const ring = useRef<HTMLDivElement>(null);
  const sheet = useRef<HTMLDivElement>(null);
  const [height] = useState(() => (typeof window === "undefined" ? 800 : window.innerHeight));

  useFrames(
    (elapsed) => {
      const p = easeOut((elapsed % 1400) / 1400);
      setStyle(ring, { opacity: String(0.7 * (1 - p)), transform: `scale(${1 + 1.2 * p})` });
      const s = Math.max(0, Math.min(1, (elapsed - 900) / 450));
      setStyle(sheet, { transform: `translateY(${height * (1 - easeInOut(s))}px)` });
      return true;
    },
    () => {
      // Reduced motion: the ring rests beside the phone and the sheet is in place.
      setStyle(ring, { opacity: "0.7", transform: "scale(1)" });
      setStyle(sheet, { transform: "translateY(0px)" });
    },
  );

  return (
    <div ref={moment} data-part="ringing-moment" aria-live="polite" style={{ ...navy.moment, paddingTop: "calc(env(safe-area-inset-top) + 16px)" }}>
      <p style={navy.eyebrow}>STEP 2 OF 3</p>
      <div aria-hidden style={navy.rule} />
      <h1 style={navy.title}>Marlo is ringing you now</h1>
      <div style={navy.momentArea}>
        <div style={{ width: 160, height: 160, display: "flex", alignItems: "center", justifyContent: "center", position: "relative" }}>
          <div
            ref={ring}
            data-part="ring"
            style={{ position: "absolute", width: 96, height: 96, borderRadius: 48, border: `4px solid ${brand.gold}`, opacity: 0 }}
          />
          <div style={{ width: 96, height: 96, borderRadius: 48, background: brand.gold, display: "flex", alignItems: "center", justifyContent: "center" }}>
            <SymbolView name="call" size={40} color={brand.navy} />
          </div>
        </div>
      </div>
      <div ref={sheet} data-part="sheet" style={{ ...navy.sheet, paddingBottom: "calc(env(safe-area-inset-bottom) + 26px)", transform: `translateY(${height}px)` }}>
        <p style={navy.sheetEyebrow}>ANSWER YOUR PHONE</p>
        <h3 style={navy.sheetTitle}>{partWay ? "She carries on from your last topic" : "Take your time"}</h3>
        <p style={navy.sheetText}>
          Marlo asks how your conditions affect your everyday life, one topic at a time. Say stop whenever you need to, and she picks up where you left off next time.
        </p>
        <Pressable className="q-gold" onPress={onBack} style={({ pressed }) => ({ ...navy.goldButton, ...(pressed ? navy.pressed : null) })}>
          <span style={navy.goldLabel}>Back to my list</span>
        </Pressable>
      </div>
    </div>
  );
}
