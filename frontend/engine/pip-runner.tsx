import { createContext, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useSession } from "../foundation/session";
import { RunController, type FormEvents, type FormViewHandle } from "./run-controller";
import { appServices, type RunServices } from "./run-services";
import type { Claimant, FormTarget, Progress, RunState } from "./types";

export { formUrl, taskListUrl, windowStartUrl, EMPTY_PROGRESS } from "./run-controller";
export type { FormEvents, FormViewHandle } from "./run-controller";

/** The run controller as the screens see it. */
export interface PipRunner {
  webView: { current: FormViewHandle | null };
  form: FormTarget | null;
  claimant: Claimant | null;
  loadForm: () => Promise<void>;
  runState: RunState;
  progress: Progress;
  status: string;
  startRun: () => Promise<void>;
  stopRun: () => void;
  resetRun: () => void;
  canResume: boolean;
  /** When this app began a claim on the form for the account (ISO 8601), from what this computer keeps; null for none. */
  claimBegun: string | null;
  /** The form no longer shows the claim begun: its session there ended. */
  claimLost: boolean;
  formEvents: FormEvents;
  /** Every task-list section but the submit row is Completed, by the last task list seen. */
  formComplete: boolean;
  /** The run is paused on the declaration page, and the form, read back, equals what the claimant has now. */
  atDeclaration: boolean;
  /** The path of the page of the form the run last read; null before any. */
  lastPage: string | null;
  /** The form is being read back, or the answers and evidence taken again, before the declaration is offered. */
  checking: boolean;
  /** Tells the controller that the form view has gone away. */
  viewClosed: () => void;
  /** Takes the answers and evidence again at the declaration, withdrawing the offer when they changed. */
  recheck: () => Promise<void>;
}

export interface PipRunnerOptions {
  services?: RunServices;
  /** The session's signed-in flag; any change of it forgets the previous account's form and run. */
  signedIn?: boolean | null;
}

/** Makes one run controller; meant to be used once, by `PipRunnerProvider`. */
export function usePipRunner(options: PipRunnerOptions = {}): PipRunner {
  const [controller] = useState(() => new RunController(options.services ?? appServices));
  const snap = useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);

  const signedIn = options.signedIn ?? null;
  const seen = useRef<boolean | null>(null);
  useEffect(() => {
    if (signedIn === null) return;
    if (seen.current !== null && seen.current !== signedIn) controller.forgetAccount();
    seen.current = signedIn;
    // A report the back end did not have when the app last ran (or before a sign-out) goes now.
    if (signedIn) controller.sendPendingReports();
  }, [signedIn, controller]);

  return useMemo(
    () => ({
      webView: controller.webView,
      form: snap.form,
      claimant: snap.claimant,
      loadForm: controller.loadForm,
      runState: snap.runState,
      progress: snap.progress,
      status: snap.status,
      startRun: controller.startRun,
      stopRun: controller.stopRun,
      resetRun: controller.resetRun,
      canResume: snap.runState !== "done" && (snap.progress.total > 0 || snap.claimBegun !== null),
      claimBegun: snap.claimBegun,
      claimLost: snap.claimLost,
      formEvents: controller.formEvents,
      formComplete: snap.formComplete,
      atDeclaration: snap.atDeclaration,
      lastPage: snap.lastPage,
      checking: snap.checking,
      viewClosed: controller.viewClosed,
      recheck: controller.recheck,
    }),
    [controller, snap],
  );
}

const PipRunnerContext = createContext<PipRunner | null>(null);

/** Holds the one run controller of the front end and shares it with every screen below it. */
export function PipRunnerProvider({ children, services }: { children?: ReactNode; services?: RunServices }) {
  const { signedIn } = useSession();
  const runner = usePipRunner({ services, signedIn });
  return <PipRunnerContext.Provider value={runner}>{children}</PipRunnerContext.Provider>;
}

/** The shared run controller. */
export function useSharedPipRunner(): PipRunner {
  const runner = useContext(PipRunnerContext);
  if (!runner) throw new Error("PipRunnerProvider is missing above this screen");
  return runner;
}
