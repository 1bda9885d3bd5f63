// The form screen: a cover that introduces the review, then the form view that drives the window
// `form`, with the run's progress, its status line and the button that starts, stops or carries on.
import { useCallback, useEffect, useRef, useState, type ComponentType, type CSSProperties } from "react";
import { brand } from "../foundation/brand";
import { useFocusEffect, useRouter } from "../foundation/navigation";
import { Pressable, rem, Spinner, VISUALLY_HIDDEN } from "../foundation/ui";
import { accessGate, TIDY_PAGE } from "../engine/page-scripts";
import { useSharedPipRunner, windowStartUrl, type FormEvents, type FormViewHandle } from "../engine/pip-runner";
import type { Claimant, Progress, RunState } from "../engine/types";
import { CoverEyebrow, CoverRule, CoverScroll, CoverTitle, GoldButton } from "./cover";
import { longDate } from "./dates";
import { readDeclaration, type Declaration } from "./declaration";
import { usePipStatus, type PipStatus } from "./pip-status";
import { spokenStatus } from "./run-speech";

export const STRIP_TEXT: Record<RunState, string> = {
  idle: "Read each section as Marlo fills it in",
  running: "Marlo is typing your answers",
  paused: "The form needs you",
  done: "Submitted",
};

export interface FormViewProps {
  webView: { current: FormViewHandle | null };
  uri: string;
  injectedJavaScript: string;
  formEvents: FormEvents;
}

/** The strip's words while the form is read back before the declaration, and once it is found to hold what the claimant has. */
export const CHECKING_TEXT = "Marlo is checking the form against your answers";
export const CHECKED_TEXT = "The form holds your answers";

/**
 * The strip's words: the section count, when a task list has been seen, before the run state's text
 * (or, while the form is read back, the checking text); while the declaration is offered the form needs
 * nothing more, and the strip says the form was found to hold the claimant's answers.
 */
export function stripText(progress: Progress, runState: RunState, readyToDeclare = false, checking = false): string {
  const state = readyToDeclare ? CHECKED_TEXT : checking ? CHECKING_TEXT : STRIP_TEXT[runState];
  if (progress.total === 0) return state;
  return `${progress.completed} of ${progress.total} sections · ${state}`;
}

const lineClamp = (lines: number): CSSProperties => ({
  display: "-webkit-box",
  WebkitLineClamp: lines,
  WebkitBoxOrient: "vertical",
  overflow: "hidden",
});

const statusText: CSSProperties = { margin: 0, fontSize: rem(14), lineHeight: rem(20), color: brand.rule, textAlign: "center" };

function stamp(state: PipStatus, key: "dwpRegisteredAt" | "lastCallAt"): string | null {
  const value = (state as Record<string, unknown>)[key];
  return typeof value === "string" ? value : null;
}

export function IntroCover({ claimant, pipState, onBegin }: { claimant: Claimant | null; pipState: PipStatus; onBegin: () => void }) {
  const name = claimant ? `${claimant.firstName} ${claimant.lastName}`.trim() : "…";
  const rows: [string, string][] = [
    ["Claimant", name],
    ["Registered", longDate(stamp(pipState, "dwpRegisteredAt"))],
    ["Reference", claimant?.leadRef ?? "—"],
    ["Prepared", `${longDate(stamp(pipState, "lastCallAt"))}, with Marlo`],
  ];
  return (
    <CoverScroll>
      <CoverEyebrow>QUILLORY BENEFITS</CoverEyebrow>
      <CoverRule />
      <CoverTitle>Your Personal Independence Payment claim</CoverTitle>
      <p style={{ margin: "12px 0 0", fontSize: rem(16), lineHeight: rem(24), color: brand.rule }}>
        Prepared from your call with Marlo. The first part asks about you: Marlo stops on each question only you can answer. Read every section before it goes to the DWP. Nothing is sent until you press submit.
      </p>
      <dl style={{ marginTop: "auto", paddingTop: 36, marginBottom: 0, display: "flex", flexDirection: "column", gap: 6 }}>
        {rows.map(([key, value]) => (
          <div key={key} style={{ display: "flex", flexWrap: "wrap", columnGap: 8, fontSize: rem(14), lineHeight: rem(20), fontWeight: 600 }}>
            <dt style={{ flex: "0 0 32%", minWidth: "fit-content", color: brand.rule }}>{key}</dt>
            <dd style={{ flex: "1 1 12rem", margin: 0, color: brand.white }}>{value}</dd>
          </div>
        ))}
      </dl>
      <GoldButton label="Begin your review" onPress={onBegin} after />
    </CoverScroll>
  );
}

export function FillingCover({ progress }: { progress: Progress }) {
  return (
    <div
      aria-live="polite"
      style={{
        position: "absolute",
        inset: 0,
        background: brand.paper,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 14,
        padding: 32,
      }}
    >
      <Spinner color={brand.navy} size={36} />
      <h3 role="heading" aria-level={3} style={{ margin: 0, fontSize: rem(22), lineHeight: rem(28), fontWeight: 600, color: brand.navy, textAlign: "center" }}>
        Marlo is filling in your form
      </h3>
      <p style={{ margin: 0, fontSize: rem(16), lineHeight: rem(24), color: brand.muted, textAlign: "center" }}>
        {progress.total > 0 ? `${progress.completed} of ${progress.total} sections done` : "Getting the form ready…"}
      </p>
      <div style={{ alignSelf: "stretch", height: 8, borderRadius: 4, background: brand.rule, overflow: "hidden" }}>
        <div style={{ width: `${progress.percent}%`, height: "100%", background: brand.gold, borderRadius: 4 }} />
      </div>
      <p style={{ margin: 0, fontSize: rem(14), lineHeight: rem(20), color: brand.muted, textAlign: "center" }}>We’ll show you the form when it needs you.</p>
    </div>
  );
}

export interface RunButtonProps {
  runState: RunState;
  canResume: boolean;
  onStart: () => void;
  onStop: () => void;
  style?: CSSProperties;
}

export function RunButton({ runState, canResume, onStart, onStop, style }: RunButtonProps) {
  const active = runState === "running" || runState === "paused";
  const label = active ? "Stop filling my form" : runState === "done" ? "Start again" : canResume ? "Carry on filling my form" : "Start filling my form";
  return (
    <Pressable
      onPress={active ? onStop : onStart}
      style={({ pressed }) => ({
        width: "100%",
        minHeight: 56,
        padding: "14px 24px",
        borderRadius: 12,
        border: `1px solid ${brand.navy}`,
        boxShadow: "0 6px 18px rgba(0, 18, 54, 0.12)",
        background: active ? brand.white : brand.navy,
        alignItems: "center",
        justifyContent: "center",
        opacity: pressed ? 0.75 : 1,
        ...style,
      })}
    >
      <span style={{ fontSize: rem(18), lineHeight: rem(26), fontWeight: 600, textAlign: "center", color: active ? brand.navy : brand.white }}>{label}</span>
    </Pressable>
  );
}

/** The claimant's declaration, read again each time the screen comes back into view (after signing). */
function useStoredDeclaration(): Declaration | null {
  const [declaration, setDeclaration] = useState<Declaration | null>(null);
  useFocusEffect(
    useCallback(() => {
      let live = true;
      readDeclaration().then(
        (d) => live && setDeclaration(d),
        () => undefined,
      );
      return () => {
        live = false;
      };
    }, []),
  );
  return declaration;
}

export function DossierScreen({ FormView }: { FormView: ComponentType<FormViewProps> }) {
  const runner = useSharedPipRunner();
  const { webView, form, claimant, loadForm, runState, progress, status, startRun, stopRun, canResume, formEvents, formComplete, atDeclaration, checking, viewClosed, recheck } = runner;
  const router = useRouter();
  const { state: pipState } = usePipStatus();
  const declaration = useStoredDeclaration();
  const [begun, setBegun] = useState(false);
  const [startUrl, setStartUrl] = useState<string | null>(null);

  // Once, when the screen opens: the form target, when none is known yet.
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    if (!form) void loadForm();
  }, [form, loadForm]);

  // The start address is fixed once, when the target is first known.
  const fixedUrl = startUrl ?? (form ? windowStartUrl(form, runner) : null);
  useEffect(() => {
    if (startUrl === null && fixedUrl !== null) setStartUrl(fixedUrl);
  }, [startUrl, fixedUrl]);

  useEffect(() => {
    if (runState === "done") router.replace("/pip-submitted");
  }, [runState, router]);

  // Back in view (after signing, or from another screen): a run at the declaration takes the answers and
  // evidence again, and the declaration shows as offered or signed only while they are what the form holds.
  useFocusEffect(
    useCallback(() => {
      void recheck();
    }, [recheck]),
  );

  // Leaving the screen closes the form window: a running run then waits for the claimant.
  const closed = useRef(viewClosed);
  closed.current = viewClosed;
  useEffect(() => () => closed.current(), []);

  if (!begun && runState === "idle" && !canResume) {
    return <IntroCover claimant={claimant} pipState={pipState} onBegin={() => setBegun(true)} />;
  }

  // Only a run paused on the declaration page with every section Completed, the form read back and found
  // to hold what the claimant has now, leads there: any other pause (an upload not made, a page to
  // answer, a difference the form still holds) keeps its status line and the run button.
  const readyToDeclare = progress.total > 0 && formComplete && runState === "paused" && atDeclaration && !checking;
  const injectedJavaScript = form ? accessGate(form.accessKey ?? null, form.origin) + TIDY_PAGE : TIDY_PAGE;

  return (
    <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: brand.navy }}>
      <div style={{ padding: "4px 20px 0" }}>
        <div style={{ minHeight: 36, display: "flex", alignItems: "center", justifyContent: "space-between", gap: 12 }}>
          <span data-testid="progress-strip" style={{ flex: 1, fontSize: rem(13), lineHeight: rem(18), color: brand.rule, minWidth: 0 }}>
            {stripText(progress, runState, readyToDeclare, checking)}
          </span>
          <span style={{ fontSize: rem(15), fontWeight: 700, color: brand.gold }}>{progress.percent}%</span>
        </div>
      </div>
      <div
        role="progressbar"
        aria-label="Sections complete"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={progress.percent}
        style={{ height: 4, background: "rgba(255,255,255,0.14)" }}
      >
        <div style={{ width: `${progress.percent}%`, height: "100%", background: brand.gold }} />
      </div>
      <div
        style={{
          flex: 1,
          minHeight: 0,
          margin: "10px 10px 0",
          background: brand.white,
          border: `2px solid ${brand.gold}`,
          borderRadius: 14,
          overflow: "hidden",
          position: "relative",
          display: "flex",
          flexDirection: "column",
        }}
      >
        {startUrl !== null ? (
          <FormView webView={webView} uri={startUrl} injectedJavaScript={injectedJavaScript} formEvents={formEvents} />
        ) : (
          <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center" }}>
            <Spinner color={brand.navy} label="Loading your form" />
          </div>
        )}
        {runState === "running" ? <FillingCover progress={progress} /> : null}
      </div>
      <div style={{ background: brand.navy, padding: "12px 20px calc(env(safe-area-inset-bottom) + 12px)", display: "flex", flexDirection: "column", gap: 8 }}>
        {/* The run's latest line as it is; what of it is read out is the announcer's, below. */}
        {status !== "" && !readyToDeclare ? (
          <p data-testid="run-status" style={{ ...statusText, ...lineClamp(2) }}>
            {status}
          </p>
        ) : null}
        {readyToDeclare && declaration ? (
          <p role="status" aria-live="polite" style={statusText}>
            {`Signed by ${declaration.name}. Press Submit application on the form to send it to the DWP.`}
          </p>
        ) : readyToDeclare ? (
          <GoldButton label="Go to the declaration" onPress={() => router.push("/pip-declaration")} />
        ) : (
          <RunButton runState={runState} canResume={canResume} onStart={() => void startRun()} onStop={stopRun} />
        )}
      </div>
      {/* The run's announcer, on the page with the layout and empty until there is news (a region
          that appears with its text already in it may not be read out at all): each pause, a stop, a
          refusal to start and the end, in words; the filling's own steps are only shown. */}
      <p role="status" data-testid="run-announcement" style={VISUALLY_HIDDEN}>
        {spokenStatus(runState, status)}
      </p>
    </div>
  );
}
