// The claim hub: where the claim stands, and the three steps of the journey as an accordion.
import { useMemo, useState, type CSSProperties } from "react";
import type { RunState } from "../engine/types";
import { brand } from "../foundation/brand";
import { useRouter } from "../foundation/navigation";
import { SymbolView } from "../foundation/symbol";
import { Pressable, rem, ScrollView } from "../foundation/ui";
import { callCounts, checklistSteps, type ChecklistStep } from "./checklist";
import { useAdditionalInformation, useNiNumber } from "./claim-details";
import { useEvidence } from "./evidence-hook";
import { usePipStatus, type PipStatus } from "./pip-status";
import { useSharedPipRunner } from "../engine/pip-runner";
import { useFormBegun } from "./form-begun";

export const FORM_STEP_TEXT: Record<RunState, string> = {
  idle: "Your answers are ready. Marlo types them into the GOV.UK form and stops on the questions about you that only you can answer. Read every section, then sign and submit it yourself.",
  running: "Marlo is typing your answers into the form.",
  paused: "The form needs you. Open it to carry on.",
  done: "Submitted. The DWP has your claim.",
};

/** The form step while no run goes on, once this app has begun the claim on the form. */
export const FORM_BEGUN_TEXT =
  "Marlo has begun filling in your form. She carries on with that claim where it stopped, and stops on the questions about you that only you can answer. Read every section, then sign and submit it yourself.";
export const FORM_BEGUN_BUTTON = "Carry on with my form";

export const FORM_STEP_BUTTON: Record<RunState, string> = {
  idle: "Check and submit my form",
  running: "Back to my form",
  paused: "Back to my form",
  done: "See my form",
};

export default function PipScreen() {
  const { runState } = useSharedPipRunner();
  const formBegun = useFormBegun();
  const { state: pipState } = usePipStatus();
  const { niNumber } = useNiNumber();
  const { gp, adjustments } = useAdditionalInformation();
  const evidence = useEvidence({ onEveryFocus: true });
  const steps = useMemo(
    () =>
      checklistSteps({
        pipState,
        niNumber,
        gpSaved: gp !== null,
        adjustmentsSaved: adjustments !== null,
        evidenceCount: evidence.files.length,
        noEvidence: evidence.noEvidence,
        runState,
        formBegun,
      }),
    [pipState, niNumber, gp, adjustments, evidence.files.length, evidence.noEvidence, runState, formBegun],
  );
  return (
    <ScrollView style={{ background: brand.paper }} contentStyle={{ paddingBottom: "calc(env(safe-area-inset-bottom) + 24px)" }}>
      <PipProgressHeader steps={steps} />
      <PipChecklist steps={steps} pipState={pipState} runState={runState} formBegun={formBegun} />
    </ScrollView>
  );
}

export function PipProgressHeader({ steps }: { steps: ChecklistStep[] }) {
  const done = steps.filter((s) => s.state === "done").length;
  const current = steps.find((s) => s.state === "current");
  const allDone = done === steps.length;
  return (
    <div data-part="progress-header" style={{ background: brand.navy, padding: "8px 20px 24px", display: "flex", flexDirection: "row", alignItems: "center", gap: 18 }}>
      <div
        data-part="badge"
        aria-label={`${done} of ${steps.length} steps done`}
        role="img"
        style={{ width: rem(84), height: rem(84), flex: "none", borderRadius: "50%", border: `8px solid ${brand.gold}`, display: "flex", alignItems: "center", justifyContent: "center" }}
      >
        <span aria-hidden style={{ color: brand.white, fontSize: rem(20), fontWeight: 700 }}>
          {done}/{steps.length}
        </span>
      </div>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 4 }}>
        <h2 style={{ margin: 0, fontSize: rem(22), lineHeight: rem(28), fontWeight: 600, color: brand.white }}>{allDone ? "Claim submitted" : (current?.name ?? "")}</h2>
        <p style={{ margin: 0, fontSize: rem(15), lineHeight: rem(22), color: brand.rule }}>{allDone ? "Nothing more to do." : "Your next step. Tap any row to open it."}</p>
      </div>
    </div>
  );
}

export function PipChecklist({ steps, pipState, runState, formBegun = false }: { steps: ChecklistStep[]; pipState: PipStatus; runState: RunState; formBegun?: boolean }) {
  const [choice, setChoice] = useState<string | null>(null);
  const current = steps.find((s) => s.state === "current")?.key ?? null;
  const open = choice ?? current;
  const onHeader = (key: string) => {
    if (key !== open) setChoice(key);
    else if (key === current) setChoice(null);
    else setChoice(current);
  };
  return (
    <div
      data-part="checklist"
      style={{
        margin: "20px 20px 0",
        padding: "6px 20px",
        background: brand.white,
        borderRadius: 22,
        border: "1px solid #E0E4EE",
        boxShadow: "0 10px 24px rgba(0, 18, 54, 0.10)",
        display: "flex",
        flexDirection: "column",
      }}
    >
      {steps.map((step, i) => (
        <ChecklistRow key={step.key} step={step} first={i === 0} open={open === step.key} onHeader={() => onHeader(step.key)} pipState={pipState} runState={runState} formBegun={formBegun} />
      ))}
    </div>
  );
}

interface RowProps {
  step: ChecklistStep;
  first: boolean;
  open: boolean;
  onHeader: () => void;
  pipState: PipStatus;
  runState: RunState;
  formBegun?: boolean;
}

export function ChecklistRow({ step, first, open, onHeader, pipState, runState, formBegun = false }: RowProps) {
  const isCurrent = step.state === "current";
  const locked = step.state === "locked";
  const bodyId = `step-body-${step.key}`;
  return (
    <div data-step={step.key} data-state={step.state} style={first ? undefined : { borderTop: `1px solid ${brand.paper}` }}>
      <Pressable
        aria-expanded={open}
        aria-controls={open ? bodyId : undefined}
        onPress={onHeader}
        style={({ pressed }) => ({ flexDirection: "row", gap: 14, minHeight: 56, alignItems: "center", width: "100%", opacity: pressed ? 0.75 : 1, textAlign: "left" })}
      >
        <StepMark state={step.state} />
        <span style={{ flex: 1, minWidth: 0, fontSize: rem(16), color: locked ? brand.muted : brand.navy, fontWeight: isCurrent ? 600 : 400 }}>{step.name}</span>
        <span data-part="note" style={{ fontSize: rem(13), color: isCurrent ? brand.navy : brand.muted, fontWeight: isCurrent ? 600 : 400 }}>
          {step.note}
        </span>
      </Pressable>
      {open ? (
        <div id={bodyId} data-part="step-body" style={{ paddingLeft: 40, paddingBottom: 18, display: "flex", flexDirection: "column", gap: 12 }}>
          {locked ? (
            <p style={bodyText}>{step.lockedBecause}</p>
          ) : step.key === "register" ? (
            <RegisterStepBody step={step} />
          ) : step.key === "call" ? (
            <CallStepBody step={step} pipState={pipState} />
          ) : (
            <FormStepBody runState={runState} formBegun={formBegun} />
          )}
        </div>
      ) : null}
    </div>
  );
}

const bodyText: CSSProperties = { margin: 0, fontSize: rem(15), lineHeight: rem(22), color: brand.muted };

export function StepMark({ state }: { state: ChecklistStep["state"] }) {
  const circle: CSSProperties = { width: 26, height: 26, flex: "none", borderRadius: 13, display: "flex", alignItems: "center", justifyContent: "center" };
  if (state === "done") {
    return (
      <span data-mark="done" style={{ ...circle, background: brand.gold }}>
        <SymbolView name="check" size={14} color={brand.navy} />
      </span>
    );
  }
  if (state === "current") {
    return (
      <span data-mark="current" style={{ ...circle, border: `3px solid ${brand.navy}` }}>
        <span style={{ width: 10, height: 10, borderRadius: 5, background: brand.navy }} />
      </span>
    );
  }
  return (
    <span data-mark={state} style={{ ...circle, border: `2px solid ${brand.rule}` }}>
      {state === "locked" ? <span style={{ width: 8, height: 8, borderRadius: 4, background: brand.rule }} /> : null}
    </span>
  );
}

export function StepButton({ label, to }: { label: string; to: string }) {
  const router = useRouter();
  return (
    <Pressable
      onPress={() => router.push(to)}
      style={({ pressed }) => ({ background: brand.gold, minHeight: 52, borderRadius: 12, alignItems: "center", justifyContent: "center", padding: "8px 16px", opacity: pressed ? 0.75 : 1 })}
    >
      <span style={{ fontSize: rem(17), fontWeight: 600, color: brand.navy }}>{label}</span>
    </Pressable>
  );
}

export function RegisterStepBody({ step }: { step: ChecklistStep }) {
  if (step.state === "done") return <p style={bodyText}>Registered. Your payments are backdated to that call.</p>;
  return (
    <>
      <p style={bodyText}>Ring the DWP to start your claim. Your payments are backdated to this call, so the sooner the better.</p>
      <StepButton label="Register with the DWP" to="/register-dwp" />
    </>
  );
}

export function CallStepBody({ step, pipState }: { step: ChecklistStep; pipState: PipStatus }) {
  const router = useRouter();
  if (pipState.stage === "ready") {
    return (
      <>
        <p style={bodyText}>Done. Marlo has everything she needs for your form.</p>
        <Pressable
          role="link"
          onPress={() => router.push("/call-marlo")}
          style={({ pressed }) => ({ alignSelf: "flex-start", margin: -8, padding: 8, opacity: pressed ? 0.75 : 1 })}
        >
          <span style={{ fontSize: rem(15), fontWeight: 600, color: brand.navy, textDecoration: "underline" }}>Change my details</span>
        </Pressable>
      </>
    );
  }
  const counts = callCounts(pipState);
  const partWay = counts !== null && counts.completed < counts.total;
  return (
    <>
      <p style={bodyText}>
        {partWay
          ? `Marlo will ring your phone and pick up where you left off. ${step.note}.`
          : "Four things to have ready, then Marlo rings you and asks about your day-to-day. Up to an hour, whenever suits you."}
      </p>
      <StepButton label={partWay ? "Carry on by phone" : "Get ready and call Marlo"} to="/call-marlo" />
    </>
  );
}

export function FormStepBody({ runState, formBegun = false }: { runState: RunState; formBegun?: boolean }) {
  const begun = formBegun && runState === "idle";
  return (
    <>
      <p style={bodyText}>{begun ? FORM_BEGUN_TEXT : FORM_STEP_TEXT[runState]}</p>
      <StepButton label={begun ? FORM_BEGUN_BUTTON : FORM_STEP_BUTTON[runState]} to="/pip-form" />
    </>
  );
}
