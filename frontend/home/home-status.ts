// Texts and numbers that the home screen derives from the claim status.
import { STATUS_CHECK_FAILED, type PipStatus } from "../journey/pip-status";

export type HomeStage =
  | "loading"
  | "signed_out"
  | "failed"
  | "not_registered"
  | "not_started"
  | "in_progress"
  | "ready"
  | "form_begun";

interface StageTexts {
  header: string;
  subtitle: string;
  button: string;
}

const STAGE_TEXTS: Record<Exclude<HomeStage, "in_progress">, StageTexts> & {
  in_progress: Omit<StageTexts, "header">;
} = {
  loading: { header: "Checking your claim…", subtitle: "Checking your claim…", button: "Please wait…" },
  signed_out: { header: "Sign in to pick up your claim.", subtitle: "Sign in to see your claim", button: "Sign in" },
  failed: {
    header: "We couldn’t reach Quillory just now.",
    subtitle: "We couldn’t check your claim",
    button: "Try again",
  },
  not_registered: {
    header: "First, register your claim with the DWP.",
    subtitle: "Register with the DWP first",
    button: "Register my claim",
  },
  not_started: { header: "Let’s get your PIP claim started.", subtitle: "Not started yet", button: "Start PIP claim" },
  in_progress: { subtitle: "Personal Independence Payment", button: "Continue my claim" },
  ready: { header: "Your answers are ready for the form.", subtitle: "Your answers are ready", button: "Fill in my form" },
  form_begun: { header: "Your form is part-way filled in.", subtitle: "Your form is begun", button: "Carry on with my form" },
};

/** The status as the home screen shows it: a stage it has no texts for reads as a failed check. */
export type HomeStatus =
  | { stage: "failed"; message: string }
  | { stage: "in_progress"; completed: number; total: number }
  | { stage: Exclude<HomeStage, "failed" | "in_progress"> };

/** A count from the reply: anything but a finite number reads as 0. */
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * The status as the home screen shows it. `formBegun`: this computer keeps a claim begun on the form for
 * the account, so answers that are ready have already gone on to the form.
 */
export function homeStatus(state: PipStatus, formBegun = false): HomeStatus {
  switch (state.stage) {
    case "ready":
      return { stage: formBegun ? "form_begun" : "ready" };
    case "loading":
    case "signed_out":
    case "not_registered":
    case "not_started":
      return { stage: state.stage };
    case "failed": {
      const message = (state as { message?: unknown }).message;
      return { stage: "failed", message: typeof message === "string" ? message : STATUS_CHECK_FAILED };
    }
    case "in_progress": {
      const s = state as { completed?: unknown; total?: unknown };
      return { stage: "in_progress", completed: count(s.completed), total: count(s.total) };
    }
    default:
      return { stage: "failed", message: STATUS_CHECK_FAILED };
  }
}

/** The share of the call's topics covered, as a whole per cent from 0 to 100 (halves round up). */
export function percentDone(state: PipStatus): number {
  const status = homeStatus(state);
  if (status.stage !== "in_progress" || status.total === 0) return 0;
  const percent = Math.floor((status.completed / status.total) * 100 + 0.5);
  return Math.min(100, Math.max(0, percent));
}

export function headerLine(state: PipStatus, formBegun = false): string {
  const status = homeStatus(state, formBegun);
  if (status.stage === "in_progress") return `Your PIP application is ${percentDone(state)}% done.`;
  return STAGE_TEXTS[status.stage].header;
}

export function cardSubtitle(state: PipStatus, formBegun = false): string {
  return STAGE_TEXTS[homeStatus(state, formBegun).stage].subtitle;
}

export function cardButton(state: PipStatus, formBegun = false): string {
  return STAGE_TEXTS[homeStatus(state, formBegun).stage].button;
}

/** "Good morning" before noon, "Good afternoon" until six, then "Good evening" (local time). */
export function greeting(moment: Date = new Date()): string {
  const hour = moment.getHours();
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}
