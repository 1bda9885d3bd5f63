import { act, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useSharedPipRunner, usePipRunner } from "../../engine/pip-runner";
import {
  EMPTY_PROGRESS,
  LOAD_RETRY_MS,
  LOAD_WAIT_MS,
  MAX_LOOKS_AGAIN,
  MAX_LOAD_RETRIES,
  NAVIGATION_WAIT_MS,
  RunController,
  WINDOW_CHECK_MS,
  TEXTS,
  formUrl,
  loadScript,
  sectionsComplete,
  taskListUrl,
  usableTarget,
  windowStartUrl,
} from "../../engine/run-controller";
import type { DecisionRunner, RunServices, AccountForRun } from "../../engine/run-services";
import type { Action, Decision, EvidenceForRun, Look, TaskRow } from "../../engine/types";
import { emptyRecord, type ClaimRecord } from "../../engine/decide/record";
import { GATE_FAILED, GATE_REFUSED, LOOK_TOO_LONG } from "../../engine/page-scripts";
import { BrixError, BrixUnreachable } from "../../foundation/brix";

const ORIGIN = "http://127.0.0.1:4100";
const KEY = "k3y";
const LOOK_SCRIPT = "/*LOOK*/true;";

function look(path: string, taskRows: TaskRow[] = [], origin = ORIGIN): Look {
  return {
    url: origin + path,
    title: "t",
    error: null,
    taskRows,
    summaryListNames: [],
    bulletListNames: [],
    dropdowns: {},
    tickboxes: [],
  };
}

const click: Action = { do: "click", selector: "main #continue-button" };
const fill: Action = { do: "fill", selector: 'main [name="x"]', value: "v" };

/** A fake engine: answers each look with the next queued decision (default: a click). */
class FakeEngine implements DecisionRunner {
  seen: Look[] = [];
  queue: Decision[] = [];
  notTaken = 0;
  updates: unknown[] = [];
  decide(l: Look): Decision {
    this.seen.push(l);
    return this.queue.shift() ?? { actions: [fill, click] };
  }
  answerNotTaken(): void {
    this.notTaken++;
  }
  update(inputs: unknown): void {
    this.updates.push(inputs);
  }
}

/** Lets the controller's waits on the back end and the evidence store finish. */
const settle = () => vi.advanceTimersByTimeAsync(0);

interface Fixture {
  controller: RunController;
  services: RunServices;
  injected: string[];
  engines: FakeEngine[];
  calls: Record<string, number>;
  account: AccountForRun;
  evidence: EvidenceForRun;
  answers: unknown;
  inputs: unknown[];
}

function fixture(): Fixture {
  const f = {
    injected: [] as string[],
    engines: [] as FakeEngine[],
    calls: { fetchAnswerObject: 0, filled: 0, submitted: 0, schedule: 0, cancel: 0 } as Record<string, number>,
    account: { firstName: "Ada", lastName: "Lane", leadRef: "L-1", pipForm: { origin: ORIGIN, accessKey: KEY } } as AccountForRun,
    evidence: { ready: true, files: [] } as EvidenceForRun,
    answers: { claimant: { surname: "Lane" }, supporting_evidence: { upload_now: "kept?" } } as unknown,
    inputs: [] as unknown[],
  } as Fixture;
  f.services = {
    fetchAccount: async () => f.account,
    fetchAnswerObject: async () => {
      f.calls.fetchAnswerObject++;
      return f.answers as Record<string, unknown>;
    },
    reportPipFormFilled: async () => {
      f.calls.filled++;
    },
    reportPipSubmitted: async () => {
      f.calls.submitted++;
    },
    loadEvidenceForRun: async () => f.evidence,
    scheduleReviewReminders: async () => {
      f.calls.schedule++;
    },
    cancelReviewReminders: async () => {
      f.calls.cancel++;
    },
    createRunner: (input) => {
      f.inputs.push(input);
      const e = new FakeEngine();
      f.engines.push(e);
      return e;
    },
    isFormPage: (url, origin) => url.startsWith(origin + "/eligibility") || url.startsWith(origin + "/health-information/"),
    isSandbox: (origin) => origin !== "https://live.example",
    progressFromTaskRows: (rows) => {
      const kept = rows.filter((r) => r.status !== "");
      if (kept.length === 0) return null;
      const completed = kept.filter((r) => r.status === "Completed").length;
      return { completed, total: kept.length, percent: Math.min(99, Math.round((completed / kept.length) * 100)), sections: kept.map((r) => ({ name: r.name, status: r.status })) };
    },
    doScript: (actions) => `/*DO*/${JSON.stringify(actions)}`,
    look: LOOK_SCRIPT,
  };
  f.controller = new RunController(f.services);
  f.controller.webView.current = { injectJavaScript: (s) => f.injected.push(s), reload: () => f.injected.push("RELOAD") };
  return f;
}

const loadStart = (f: Fixture, url: string) => f.controller.formEvents.onLoadStart({ nativeEvent: { url } });
const loadEnd = (f: Fixture, url: string, ending: { status?: number; error?: string } = {}) =>
  f.controller.formEvents.onLoadEnd({ nativeEvent: { url, ...ending } });
const post = (f: Fixture, l: Look) => f.controller.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "look", look: l }) } });
const state = (f: Fixture) => f.controller.getSnapshot();

/** A page of the form loads and its look arrives. */
function visit(f: Fixture, l: Look): void {
  loadStart(f, l.url);
  loadEnd(f, l.url);
  post(f, l);
}

async function started(): Promise<Fixture> {
  const f = fixture();
  await f.controller.loadForm();
  await f.controller.startRun();
  return f;
}

const rows = (done: number, of: number): TaskRow[] => [
  ...Array.from({ length: of }, (_, i) => ({ name: `Section ${i}`, href: `/health-information/s${i}`, status: i < done ? "Completed" : "Not started" })),
  { name: "Submit application", href: "/health-information/submit-application", status: "Not started" },
];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("addresses and targets", () => {
  test.each([
    [{ origin: ORIGIN }, `${ORIGIN}/eligibility/check-if-eligible`, `${ORIGIN}/health-information/task-list`],
    [{ origin: ORIGIN, accessKey: "" }, `${ORIGIN}/eligibility/check-if-eligible`, `${ORIGIN}/health-information/task-list`],
    [{ origin: ORIGIN, accessKey: KEY }, `${ORIGIN}/sandbox-access#/eligibility/check-if-eligible`, `${ORIGIN}/sandbox-access#/health-information/task-list`],
  ])("%j", (target, start, tasks) => {
    expect(formUrl(target)).toBe(start);
    expect(taskListUrl(target)).toBe(tasks);
    expect(formUrl(target)).not.toContain(KEY);
  });

  test.each([
    [{ origin: "https://claim.example" }, true],
    [{ origin: "http://127.0.0.1:4100", accessKey: "k" }, true],
    [{ origin: "http://localhost:4100" }, true],
    [{ origin: "http://claim.example" }, false],
    [{ origin: "javascript:alert(1)" }, false],
    [{ origin: "https://claim.example/" }, false],
    [{ origin: "https://claim.example/path" }, false],
    [{ origin: "https://user@claim.example" }, false],
    [{ origin: "https://claim.example", accessKey: 5 }, false],
    [{}, false],
    [null, false],
  ])("usable target %j: %s", (target, ok) => {
    expect(usableTarget(target) !== null).toBe(ok);
  });

  test("the submit row never holds back a complete form", () => {
    expect(sectionsComplete(rows(3, 3))).toBe(true);
    expect(sectionsComplete(rows(2, 3))).toBe(false);
    expect(sectionsComplete([{ name: "Submit application", href: null, status: "Not started" }])).toBe(false);
    expect(sectionsComplete([{ name: "Your health", href: "/a", status: " completed " }])).toBe(true);
  });
});

describe("loading the form target", () => {
  test("sets the form and claimant; a failure keeps them and shows its message", async () => {
    const f = fixture();
    await f.controller.loadForm();
    expect(state(f).form).toEqual({ origin: ORIGIN, accessKey: KEY });
    expect(state(f).claimant).toEqual({ firstName: "Ada", lastName: "Lane", leadRef: "L-1" });
    f.services.fetchAccount = () => Promise.reject(new Error("Sign in first"));
    await f.controller.loadForm();
    expect(state(f).status).toBe("Sign in first");
    expect(state(f).form).toEqual({ origin: ORIGIN, accessKey: KEY });
  });

  test.each([
    [null, TEXTS.noTarget],
    [{ origin: "javascript:void(0)" }, TEXTS.badTarget],
  ])("an account whose target is %j gets no form and says why", async (pipForm, text) => {
    const f = fixture();
    f.account.pipForm = pipForm as never;
    await f.controller.loadForm();
    expect(state(f).form).toBeNull();
    expect(state(f).status).toBe(text);
    // Starting without a target asks the account again, and starts once it gives one.
    f.account.pipForm = { origin: ORIGIN };
    await f.controller.startRun();
    await vi.advanceTimersByTimeAsync(0);
    expect(state(f).form).toEqual({ origin: ORIGIN, accessKey: null });
    expect(f.inputs).toHaveLength(1);
    expect(state(f).runState).toBe("running");
  });

  test("after a failed load the first press of start reads the account, clears the failure line and starts", async () => {
    const f = fixture();
    const account = f.services.fetchAccount;
    f.services.fetchAccount = () => Promise.reject(new Error("Can't reach BRIX at http://brix.test"));
    await f.controller.loadForm();
    expect(state(f).status).toBe("Can't reach BRIX at http://brix.test");
    f.services.fetchAccount = account;
    await f.controller.startRun();
    expect(state(f).runState).toBe("running");
    expect(f.inputs).toHaveLength(1);
    expect(f.injected.at(-1)).toBe(loadScript(formUrl({ origin: ORIGIN, accessKey: KEY })));
  });

  test("a successful load takes away the failure line of an earlier one, and only that line", async () => {
    const f = fixture();
    const account = f.services.fetchAccount;
    f.services.fetchAccount = () => Promise.reject(new Error("Can't reach BRIX at http://brix.test"));
    await f.controller.loadForm();
    f.services.fetchAccount = account;
    await f.controller.loadForm();
    expect(state(f).status).toBe("");
    expect(state(f).form).toEqual({ origin: ORIGIN, accessKey: KEY });
    // A line written after the failure stays.
    f.services.fetchAccount = () => Promise.reject(new Error("Sign in first"));
    await f.controller.loadForm();
    f.controller.log("[PIP] something else");
    f.services.fetchAccount = account;
    await f.controller.loadForm();
    expect(state(f).status).toBe("[PIP] something else");
  });

  test("a press of start while the screen's load is on its way waits for it and starts once", async () => {
    const f = fixture();
    let answer!: (a: AccountForRun) => void;
    let asked = 0;
    f.services.fetchAccount = () => {
      asked++;
      return new Promise((resolve) => (answer = resolve));
    };
    const loading = f.controller.loadForm();
    const starting = f.controller.startRun();
    answer(f.account);
    await Promise.all([loading, starting]);
    expect(asked).toBe(1);
    expect(f.inputs).toHaveLength(1);
    expect(state(f).runState).toBe("running");
  });
});

describe("starting a run", () => {
  test("a fresh start loads the start page, then every page is read and its decision carried out", async () => {
    const f = await started();
    expect(state(f).runState).toBe("running");
    expect(state(f).status).toBe(TEXTS.fetching);
    expect(f.injected).toEqual([loadScript(formUrl({ origin: ORIGIN, accessKey: KEY }))]);
    expect(f.inputs[0]).toMatchObject({
      origin: ORIGIN,
      evidence: [],
      answers: { claimant: { surname: "Lane" }, supporting_evidence: { upload_now: false, files: [] } },
    });
    loadStart(f, ORIGIN + "/eligibility/check-if-eligible");
    loadEnd(f, ORIGIN + "/eligibility/check-if-eligible");
    expect(f.injected.at(-1)).toBe(LOOK_SCRIPT);
    post(f, look("/eligibility/check-if-eligible"));
    expect(f.injected.at(-1)).toBe(`/*DO*/${JSON.stringify([fill, click])}`);
    expect(f.engines[0].seen).toHaveLength(1);
  });

  test("the answers' evidence section is the stored files", async () => {
    const f = fixture();
    f.evidence = { ready: true, files: [{ name: "B.pdf", type: "application/pdf", base64: "QQ==" }, { name: "a.png", type: "image/png", base64: "Qg==" }] };
    await f.controller.loadForm();
    await f.controller.startRun();
    expect(f.inputs[0]).toMatchObject({
      answers: { supporting_evidence: { upload_now: true, files: ["B.pdf", "a.png"] } },
      evidence: f.evidence.files,
    });
  });

  test.each([
    ["evidence not settled", (f: Fixture) => (f.evidence = { ready: false, files: [] }), TEXTS.evidenceNotReady, 0],
    ["evidence store failing", (f: Fixture) => (f.services.loadEvidenceForRun = () => Promise.reject(new Error("db broke"))), "db broke", 0],
    ["answers failing", (f: Fixture) => (f.services.fetchAnswerObject = () => Promise.reject(new Error("Sign in first"))), "Sign in first", 0],
    ["answers not a record", (f: Fixture) => (f.answers = null), TEXTS.answersNotReady, 1],
  ])("%s: no run, the status says why, the progress of the claim the run began stays", async (_n, arrange, text, fetches) => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(1, 3)));
    f.controller.stopRun();
    loadStart(f, "https://elsewhere.example/");
    f.calls.fetchAnswerObject = 0;
    arrange(f);
    await f.controller.startRun();
    expect(state(f).status).toBe(text);
    expect(state(f).runState).toBe("idle");
    expect(state(f).progress.total).toBe(4);
    expect(f.calls.fetchAnswerObject).toBe(fetches);
    expect(f.inputs).toHaveLength(1);
  });

  test("a double press starts one run", async () => {
    const f = fixture();
    await f.controller.loadForm();
    const first = f.controller.startRun();
    const second = f.controller.startRun();
    await Promise.all([first, second]);
    expect(f.inputs).toHaveLength(1);
    expect(f.injected.filter((s) => s === loadScript(formUrl({ origin: ORIGIN, accessKey: KEY })))).toHaveLength(1);
  });

  // The run has sent the window somewhere; a page of the form must be read within the bound.
  test.each([
    ["a fresh start", async (f: Fixture) => void (await f.controller.startRun())],
    ["a start on a page of the form", async (f: Fixture) => {
      loadEnd(f, ORIGIN + "/health-information/task-list");
      await f.controller.startRun();
    }],
    ["a timed reload", async (f: Fixture) => {
      await f.controller.startRun();
      f.engines[0].queue.push({ actions: [], reloadIn: 5000 });
      visit(f, look("/health-information/add-condition"));
      await vi.advanceTimersByTimeAsync(5000);
    }],
  ])("%s with no page read afterwards pauses once the bound has passed; a page read in time keeps it going", async (_n, act) => {
    const f = fixture();
    await f.controller.loadForm();
    await act(f);
    // A load that starts but is never read (a gate that never lets the window on) does not count.
    loadStart(f, ORIGIN + "/sandbox-access");
    await vi.advanceTimersByTimeAsync(LOAD_WAIT_MS - 1);
    expect(state(f).runState).toBe("running");
    await vi.advanceTimersByTimeAsync(1);
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.noLoad);

    const g = fixture();
    await g.controller.loadForm();
    await act(g);
    await vi.advanceTimersByTimeAsync(LOAD_WAIT_MS - 1);
    visit(g, look("/eligibility/check-if-eligible"));
    await vi.advanceTimersByTimeAsync(LOAD_WAIT_MS);
    expect(state(g).status).not.toBe(TEXTS.noLoad);
  });

  test("a stop while the start is on its way leaves the run stopped", async () => {
    const f = fixture();
    await f.controller.loadForm();
    const p = f.controller.startRun();
    f.controller.stopRun();
    await p;
    expect(state(f).runState).toBe("idle");
    expect(f.inputs).toHaveLength(0);
    expect(f.injected).toHaveLength(0);
  });
});

describe("a claim begun before the app last ended", () => {
  const BEGUN = "2026-12-14T10:00:00.000Z";
  /** A fixture whose computer keeps `claim` (when given) as the account's record of its claim on the form. */
  function keeping(claim: Partial<ClaimRecord> | null) {
    const f = fixture();
    const records = new Map<string, ClaimRecord>();
    if (claim) records.set(ORIGIN, { ...emptyRecord(new Date(BEGUN)), ...claim });
    const kept: ClaimRecord[] = [];
    f.services.findClaimRecord = async (origin) => records.get(origin) ?? null;
    f.services.openClaimRecord = async (origin) => records.get(origin) ?? records.set(origin, emptyRecord()).get(origin)!;
    f.services.keepClaimRecord = async (origin, record) => {
      records.set(origin, record);
      kept.push(structuredClone(record));
    };
    return { f, records, kept };
  }

  test.each([
    ["one that reached the task list", { progress: { completed: 5, total: 17 }, lastPage: "/health-information/upload/x/file" }, taskListUrl({ origin: ORIGIN, accessKey: KEY }), 5, 17],
    ["one in its first part", { lastPage: "/about-you/name" }, `${ORIGIN}/sandbox-access#/about-you/name`, 0, 0],
    ["one with nothing read of the form yet", {}, formUrl({ origin: ORIGIN, accessKey: KEY }), 0, 0],
  ])("%s: the form screen says so, offers to carry on, and opens the window where the claim stands", async (_n, claim, opensAt, completed, total) => {
    const { f } = keeping(claim);
    await f.controller.loadForm();
    const snap = state(f);
    expect(snap.claimBegun).toBe(BEGUN);
    expect(f.controller.canResume).toBe(true);
    expect([snap.progress.completed, snap.progress.total]).toEqual([completed, total]);
    expect(snap.status).toBe(TEXTS.carryOn(BEGUN));
    expect(snap.status).toContain("14 December 2026");
    expect(windowStartUrl(snap.form!, snap)).toBe(opensAt);
  });

  test("without a kept claim nothing is said to be begun, and the window opens at the start page", async () => {
    const { f } = keeping(null);
    await f.controller.loadForm();
    expect([state(f).claimBegun, state(f).status, f.controller.canResume]).toEqual([null, "", false]);
    expect(windowStartUrl(state(f).form!, state(f))).toBe(formUrl({ origin: ORIGIN, accessKey: KEY }));
  });

  test("a start with the window on no page of the form carries on at the task list, never at the start page", async () => {
    const { f } = keeping({ progress: { completed: 5, total: 17 } });
    await f.controller.loadForm();
    await f.controller.startRun();
    expect(f.injected.at(-1)).toBe(loadScript(taskListUrl({ origin: ORIGIN, accessKey: KEY })));
    expect((f.inputs[0] as { carriedOn: boolean }).carriedOn).toBe(true);
    expect(state(f).progress.total).toBe(17);
  });

  test("the page last read and the task list's progress are kept with the claim as the run reads them", async () => {
    const { f, kept } = keeping(null);
    await f.controller.loadForm();
    await f.controller.startRun();
    visit(f, look("/eligibility/check-if-eligible"));
    visit(f, look("/health-information/task-list", rows(2, 4)));
    await settle();
    expect(kept.at(-1)).toMatchObject({ lastPage: "/health-information/task-list", progress: { completed: 2, total: 5 } });
  });

  test.each([
    ["the form's start page as the first page read", "/eligibility/check-if-eligible"],
    ["the service's note that the session ended", "/session-ended"],
    ["a sign-in page of the service", "/sign-in"],
  ])("the form shows %s instead of the claim: the run pauses and says a claim was begun and can't be reached, and fills nothing", async (_n, path) => {
    const { f } = keeping({ progress: { completed: 5, total: 17 } });
    await f.controller.loadForm();
    await f.controller.startRun();
    visit(f, look(path));
    expect(f.engines[0].seen).toEqual([]);
    expect(state(f)).toMatchObject({ runState: "paused", claimLost: true, status: TEXTS.claimLost(BEGUN) });
    expect(state(f).status).toMatch(/already begun for you on the form on 14 December 2026.*can’t be reached from here.*won’t begin a second claim/);
  });

  test("told, the claimant starts a new claim on the form themselves: the run ends, and the next start fills the new claim with a record of its own", async () => {
    const { f, records } = keeping({ progress: { completed: 5, total: 17 }, files: [{ name: "a.pdf", size: 1, sha256: "aa", state: "sent" }] });
    await f.controller.loadForm();
    await f.controller.startRun();
    visit(f, look("/session-ended"));
    expect(state(f).claimLost).toBe(true);
    // The note's button is the claimant's own press: a new claim's start page.
    f.controller.stopRun();
    visit(f, look("/eligibility/check-if-eligible"));
    await f.controller.startRun();
    expect(state(f).status).toBe(TEXTS.newClaimChosen);
    expect(records.get(ORIGIN)!.files).toEqual([]);
    expect(state(f).claimLost).toBe(false);
    expect(f.injected.at(-1)).toBe(LOOK_SCRIPT);
    post(f, look("/eligibility/check-if-eligible"));
    expect(f.engines[1].seen).toHaveLength(1);
  });

  test("a page that is not the form's later in a carried-on run (the service's sign-in) is the engine's to decide, not a claim gone", async () => {
    const { f } = keeping({ lastPage: "/eligibility/your-email-address" });
    await f.controller.loadForm();
    await f.controller.startRun();
    visit(f, look("/eligibility/your-email-address"));
    visit(f, look("/sign-in-or-create"));
    expect(f.engines[0].seen.map((l) => l.url)).toEqual([ORIGIN + "/eligibility/your-email-address", ORIGIN + "/sign-in-or-create"]);
    expect(state(f).claimLost).toBe(false);
  });

  test.each([
    ["one that reached the task list", { progress: { completed: 5, total: 17 } }],
    ["one in its first part", { lastPage: "/eligibility/your-email-address" }],
  ])("a paused run told the claim (%s) is gone ends when the claimant starts a new claim on the form, and says how to fill it", async (_n, claim) => {
    const { f } = keeping(claim);
    await f.controller.loadForm();
    await f.controller.startRun();
    visit(f, look("/session-ended"));
    visit(f, look("/eligibility/check-if-eligible"));
    expect(state(f)).toMatchObject({ runState: "idle", status: TEXTS.newClaimReady });
    expect(f.engines[0].seen).toEqual([]);
  });
});

describe("resuming", () => {
  test("on a page of the form it keeps the progress, reads the page, and builds a new engine from the answers and evidence fetched now", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(2, 4)));
    f.engines[0].queue.push({ actions: [fill] });
    visit(f, look("/health-information/add-condition/x/what-condition"));
    f.controller.stopRun();
    expect(f.controller.canResume).toBe(true);
    expect(state(f).status).toBe(TEXTS.stopped);
    // Meanwhile the claimant corrects an answer and swaps their evidence.
    f.answers = { claimant: { surname: "Lane-Corrected" } };
    f.evidence = { ready: true, files: [{ name: "new.pdf", type: "application/pdf", base64: "JVBERg==" }] };
    f.injected.length = 0;
    await f.controller.startRun();
    expect(f.injected).toEqual([LOOK_SCRIPT]);
    expect(state(f).progress.completed).toBe(2);
    expect(f.inputs).toHaveLength(2);
    expect(f.inputs[0]).toMatchObject({ carriedOn: false });
    expect(f.inputs[1]).toMatchObject({
      answers: { claimant: { surname: "Lane-Corrected" }, supporting_evidence: { upload_now: true, files: ["new.pdf"] } },
      evidence: f.evidence.files,
      carriedOn: true,
    });
    post(f, look("/health-information/add-condition/x/what-condition"));
    expect(f.engines[0].seen).toHaveLength(2);
    expect(f.engines[1].seen).toHaveLength(1);
  });

  test.each([
    ["the run was forgotten", (f: Fixture) => f.controller.resetRun()],
    ["the window left the form", (f: Fixture) => loadStart(f, "https://elsewhere.example/")],
  ])("a fresh engine when %s", async (_n, change) => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(2, 4)));
    f.controller.stopRun();
    change(f);
    await f.controller.startRun();
    expect(f.inputs).toHaveLength(2);
  });

  test("after done a start begins again from the start page with empty progress", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(4, 4)));
    f.engines[0].queue.push({ actions: [], done: true });
    visit(f, look("/health-information/submit-application/confirmation"));
    expect(state(f).runState).toBe("done");
    f.injected.length = 0;
    await f.controller.startRun();
    expect(f.injected[0]).toBe(loadScript(formUrl({ origin: ORIGIN, accessKey: KEY })));
    expect(state(f).progress.total).toBe(0);
    expect(f.inputs).toHaveLength(2);
  });
});

describe("decisions", () => {
  test("a look that arrives between a click and the next load is ignored", async () => {
    const f = await started();
    visit(f, look("/eligibility/a"));
    post(f, look("/eligibility/a"));
    expect(f.engines[0].seen).toHaveLength(1);
    visit(f, look("/eligibility/b"));
    expect(f.engines[0].seen).toHaveLength(2);
  });

  test("a click that loads nothing: the page is read again once, then the run pauses with a message", async () => {
    const f = await started();
    visit(f, look("/eligibility/a"));
    f.injected.length = 0;
    await vi.advanceTimersByTimeAsync(NAVIGATION_WAIT_MS);
    expect(f.injected).toEqual([LOOK_SCRIPT]);
    post(f, look("/eligibility/a"));
    expect(f.engines[0].seen).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(NAVIGATION_WAIT_MS);
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.stuck);
  });

  test("a click followed by a load never times out", async () => {
    const f = await started();
    visit(f, look("/eligibility/a"));
    loadStart(f, ORIGIN + "/eligibility/b");
    await vi.advanceTimersByTimeAsync(NAVIGATION_WAIT_MS * 3);
    expect(state(f).runState).toBe("running");
    expect(f.injected.filter((s) => s === LOOK_SCRIPT)).toHaveLength(1);
  });

  test("a stop still runs its actions and does not wait for a page load", async () => {
    const f = await started();
    f.engines[0].queue.push({ actions: [fill, click], stop: "Check it" });
    visit(f, look("/eligibility/a"));
    expect(state(f).runState).toBe("paused");
    expect(f.injected.at(-1)).toBe(`/*DO*/${JSON.stringify([fill, click])}`);
    // Going on from the pause, the run takes the answers and evidence again first.
    post(f, look("/eligibility/a"));
    expect(f.engines[0].seen).toHaveLength(1);
    await settle();
    expect(f.engines[0].seen).toHaveLength(2);
    expect(f.calls.fetchAnswerObject).toBe(2);
    expect(state(f).runState).toBe("running");
  });

  test("a page script's error pauses the live run; the next decision carries on", async () => {
    const f = await started();
    visit(f, look("/eligibility/a"));
    f.controller.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "error", message: "No box" }) } });
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe("No box" + TEXTS.scriptFailed);
    visit(f, look("/eligibility/b"));
    await settle();
    expect(state(f).runState).toBe("running");
  });

  test.each(["not json", JSON.stringify({ type: "look", look: { url: ORIGIN + "/eligibility/a" } }), JSON.stringify([1])])(
    "a message that is not a page message changes nothing: %s",
    async (data) => {
      const f = await started();
      f.controller.formEvents.onMessage({ nativeEvent: { data } });
      expect(f.engines[0].seen).toHaveLength(0);
      expect(state(f).runState).toBe("running");
    },
  );

  test("filled is reported once per run, a new start may report once more", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(3, 3)));
    const filled: Decision = { actions: [], stop: "Your form is filled in.", filled: true };
    f.engines[0].queue.push(filled, filled);
    visit(f, look("/health-information/submit-application/declaration"));
    visit(f, look("/health-information/submit-application/declaration"));
    await vi.runAllTimersAsync();
    expect([f.calls.filled, f.calls.schedule]).toEqual([1, 1]);
    expect(state(f).runState).toBe("paused");
    expect(state(f).formComplete).toBe(true);
    await f.controller.startRun();
    f.engines.at(-1)!.queue.push(filled);
    post(f, look("/health-information/submit-application/declaration"));
    await vi.runAllTimersAsync();
    expect(f.calls.filled).toBe(2);
  });

  test("the run is at the declaration only while paused on it: another pause, a load or a stop ends that", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(3, 3)));
    const filled: Decision = { actions: [], stop: "Your form is filled in.", filled: true };
    const upload: Decision = { actions: [], stop: "The page shows an error: The file could not be uploaded" };
    f.engines[0].queue.push(upload);
    visit(f, look("/health-information/upload/x/file"));
    expect([state(f).runState, state(f).formComplete, state(f).atDeclaration]).toEqual(["paused", true, false]);
    f.engines[0].queue.push(filled);
    visit(f, look("/health-information/submit-application/declaration"));
    await settle();
    expect([state(f).runState, state(f).atDeclaration]).toEqual(["paused", true]);
    loadStart(f, ORIGIN + "/health-information/task-list");
    expect(state(f).atDeclaration).toBe(false);
    f.engines[0].queue.push(filled);
    post(f, look("/health-information/submit-application/declaration"));
    await settle();
    expect(state(f).atDeclaration).toBe(true);
    f.controller.stopRun();
    expect(state(f).atDeclaration).toBe(false);
  });

  test("a declaration the engine does not call filled (a section unfinished, the form differing from the answers) is not one to sign", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(3, 3)));
    f.engines[0].queue.push({ actions: [], stop: "Declaration page, but the form differs from your answers: …", filled: false });
    visit(f, look("/health-information/submit-application/declaration"));
    await vi.runAllTimersAsync();
    expect([state(f).runState, state(f).formComplete, state(f).atDeclaration, f.calls.filled]).toEqual(["paused", true, false, 0]);
  });

  test("a page the run must read first is loaded in the window and awaited like a click's next page", async () => {
    const f = await started();
    const list = ORIGIN + "/health-information/submit-application/uploaded-files";
    f.engines[0].queue.push({ actions: [], goTo: list + "#top" });
    visit(f, look("/health-information/submit-application/what-to-upload"));
    expect(f.injected.at(-1)).toBe(`location.href = ${JSON.stringify(list)};\ntrue;`);
    expect(state(f).runState).toBe("running");
    // The look of the page being left is not read; the list's own look is.
    post(f, look("/health-information/submit-application/what-to-upload"));
    expect(f.engines[0].seen).toHaveLength(1);
    visit(f, look("/health-information/submit-application/uploaded-files"));
    expect(f.engines[0].seen).toHaveLength(2);
  });

  test("what this computer keeps of the claim is handed to every engine, and kept each time the engine adds to it", async () => {
    const f = fixture();
    const kept: string[] = [];
    const records = new Map<string, ClaimRecord>();
    f.services.openClaimRecord = async (origin) => records.get(origin) ?? records.set(origin, emptyRecord()).get(origin)!;
    f.services.keepClaimRecord = async (origin, record) => void kept.push(`${origin} ${JSON.stringify(record.sections)}`);
    await f.controller.loadForm();
    await f.controller.startRun();
    const input = f.inputs[0] as { record: ClaimRecord; recordChanged: () => void };
    input.record.sections["preparing-food"] = "abc";
    input.recordChanged();
    await settle();
    expect(kept).toEqual([`${ORIGIN} {"preparing-food":"abc"}`]);
    f.controller.stopRun();
    await f.controller.startRun();
    expect((f.inputs[1] as { record: ClaimRecord }).record).toBe(input.record);
  });

  test("a paused run takes the answers and evidence as they are now before it goes on; a look overtaken by a later load is not read", async () => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], stop: "This page is yours to answer" });
    visit(f, look("/eligibility/a"));
    f.answers = { claimant: { surname: "Lane-Smith" } };
    f.evidence = { ready: true, files: [{ name: "new.pdf", type: "application/pdf", base64: "JVBERg==" }] };
    visit(f, look("/eligibility/b"));
    // The run goes on from the look: no pause stands while the inputs are on their way.
    expect(state(f).runState).toBe("running");
    // A later page starts loading while the inputs are on their way: its own look is the one read.
    loadStart(f, ORIGIN + "/eligibility/c");
    await settle();
    expect(f.engines[0].seen.map((l) => l.url)).toEqual([ORIGIN + "/eligibility/a"]);
    expect(f.engines[0].updates).toEqual([
      { answers: { claimant: { surname: "Lane-Smith" }, supporting_evidence: { upload_now: true, files: ["new.pdf"] } }, evidence: f.evidence.files },
    ]);
    loadEnd(f, ORIGIN + "/eligibility/c");
    post(f, look("/eligibility/c"));
    expect(f.engines[0].seen.map((l) => l.url)).toEqual([ORIGIN + "/eligibility/a", ORIGIN + "/eligibility/c"]);
    expect(state(f).runState).toBe("running");
  });

  test.each([
    ["the back end out of reach", new BrixUnreachable("http://127.0.0.1:4000"), true],
    ["a gateway in front of it failing", new BrixError("BRIX returned 502", 502), true],
    ["the session ended", new BrixError("Sign in again", 401), false],
  ])("a paused run going on with %s: the answers it last took stand only while the back end can't be reached", async (_what, failure, goesOn) => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], stop: "This page is yours to answer" });
    visit(f, look("/eligibility/a"));
    f.services.fetchAnswerObject = () => Promise.reject(failure);
    f.evidence = { ready: true, files: [{ name: "new.pdf", type: "application/pdf", base64: "JVBERg==" }] };
    visit(f, look("/eligibility/b"));
    await settle();
    if (goesOn) {
      // The evidence is this computer's own: it is read again all the same.
      expect(f.engines[0].updates).toEqual([{ answers: { claimant: { surname: "Lane" }, supporting_evidence: { upload_now: true, files: ["new.pdf"] } }, evidence: f.evidence.files }]);
      expect(f.engines[0].seen.map((l) => l.url)).toEqual([ORIGIN + "/eligibility/a", ORIGIN + "/eligibility/b"]);
      expect(state(f).runState).toBe("running");
    } else {
      expect([f.engines[0].updates, f.engines[0].seen.length, state(f).runState, state(f).status]).toEqual([[], 1, "paused", "Sign in again"]);
    }
  });

  test("at the declaration, the form screen back in view takes the inputs again: unchanged, the offer stays; changed, it is withdrawn and the form read again", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(3, 3)));
    f.engines[0].queue.push({ actions: [], stop: "Your form is filled in.", filled: true });
    visit(f, look("/health-information/submit-application/declaration"));
    await settle();
    expect(state(f).atDeclaration).toBe(true);
    f.injected.length = 0;
    const unchanged = f.controller.recheck();
    expect(state(f).checking).toBe(true);
    await unchanged;
    expect([state(f).atDeclaration, state(f).checking, f.injected]).toEqual([true, false, []]);
    f.answers = { claimant: { surname: "Lane-Smith" } };
    await f.controller.recheck();
    expect([state(f).atDeclaration, state(f).checking, f.injected]).toEqual([false, false, [LOOK_SCRIPT]]);
  });

  test("done reports the submission once, ends the run at 100 percent and reads no more pages", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(3, 5)));
    f.engines[0].queue.push({ actions: [], done: true });
    visit(f, look("/health-information/submit-application/confirmation"));
    await vi.runAllTimersAsync();
    expect(state(f).runState).toBe("done");
    expect(state(f).status).toBe(TEXTS.submittedSandbox);
    expect(state(f).progress).toMatchObject({ completed: 3, total: 6, percent: 100 });
    expect([f.calls.submitted, f.calls.cancel]).toEqual([1, 1]);
    expect(f.controller.canResume).toBe(false);
    visit(f, look("/health-information/submit-application/confirmation"));
    expect(f.engines[0].seen).toHaveLength(2);
    expect(f.calls.submitted).toBe(1);
  });

  test.each([
    ["filled", { actions: [], stop: "s", filled: true } as Decision, "reportPipFormFilled", TEXTS.filledFailed],
    ["submitted", { actions: [], done: true } as Decision, "reportPipSubmitted", TEXTS.submittedFailed],
  ])("a failed %s report goes to the console only", async (_n, decision, op, prefix) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const f = await started();
    (f.services as unknown as Record<string, unknown>)[op] = () => Promise.reject(new Error("down"));
    f.engines[0].queue.push(decision);
    visit(f, look("/health-information/submit-application/declaration"));
    await vi.runAllTimersAsync();
    expect(error).toHaveBeenCalledWith(prefix + "down");
    expect(state(f).status).not.toContain("down");
  });
});

// An action reaches only what its look saw: a page that changed under it is read again, not filled.
describe("pages that change under an action", () => {
  const HANDLE = { document: "d".repeat(32), look: 2 };
  const seen = (path: string): Look => ({ ...look(path), handle: HANDLE });
  const message = (f: Fixture, data: unknown) => f.controller.formEvents.onMessage({ nativeEvent: { data: JSON.stringify(data) } });

  test("a decision's actions go to the document its look read, on the elements that look saw, for the form's origin", async () => {
    const f = await started();
    const sent: unknown[] = [];
    f.services.doScript = (actions, handle, origin) => (sent.push([actions, handle, origin]), "DO");
    const documents: (string | undefined)[] = [];
    f.controller.webView.current = { injectJavaScript: (script, document) => (f.injected.push(script), documents.push(document)), reload: () => undefined };
    visit(f, seen("/eligibility/a"));
    expect(sent).toEqual([[[fill, click], HANDLE, ORIGIN]]);
    expect(f.injected.at(-1)).toBe("DO");
    expect(documents.at(-1)).toBe(HANDLE.document);
  });

  test.each<[string, (f: Fixture) => void]>([
    ["the action script found the page changed", (f) => message(f, { type: "changed" })],
    ["the shell found the window on another page", (f) => f.controller.formEvents.onPageChanged()],
  ])("when %s the page is read again, a few times at most, then the run pauses saying so", async (_what, changed) => {
    const f = await started();
    visit(f, seen("/eligibility/a"));
    for (let again = 1; again <= MAX_LOOKS_AGAIN; again++) {
      f.injected.length = 0;
      changed(f);
      expect(f.injected).toEqual([LOOK_SCRIPT]);
      // The click's wait is over: the look that follows is decided.
      post(f, seen("/eligibility/a"));
      expect(f.engines[0].seen).toHaveLength(1 + again);
    }
    f.injected.length = 0;
    changed(f);
    expect(f.injected).toEqual([]);
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.pageChanged);
    // Nothing of the click's wait is left to read the page again later.
    await vi.advanceTimersByTimeAsync(NAVIGATION_WAIT_MS * 2);
    expect(f.injected).toEqual([]);
  });

  test("each page load may be read again as often; a paused or stopped run reads nothing again", async () => {
    const f = await started();
    for (const path of ["/eligibility/a", "/eligibility/b"]) {
      visit(f, seen(path));
      for (let again = 0; again < MAX_LOOKS_AGAIN; again++) {
        message(f, { type: "changed" });
        post(f, seen(path));
      }
      expect(state(f).runState).toBe("running");
    }
    f.engines[0].queue.push({ actions: [fill], stop: "Check it" });
    visit(f, seen("/eligibility/c"));
    f.injected.length = 0;
    message(f, { type: "changed" });
    expect(f.injected).toEqual([]);
    expect(state(f).runState).toBe("paused");
    f.controller.stopRun();
    f.controller.formEvents.onPageChanged();
    expect(f.injected).toEqual([]);
  });

  test.each([
    ["too long for the shell", LOOK_TOO_LONG, TEXTS.tooLong],
    ["refused by the shell", "refused: window main is busy with earlier messages", TEXTS.unsent("refused: window main is busy with earlier messages")],
  ])("a look the page could not send (%s) pauses the run with a plain text", async (_what, reason, text) => {
    const f = await started();
    loadStart(f, ORIGIN + "/eligibility/a");
    loadEnd(f, ORIGIN + "/eligibility/a");
    message(f, { type: "unsent", reason });
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(text);
    expect(f.engines[0].seen).toHaveLength(0);
  });
});

describe("service-error reloads", () => {
  const reloadOf = (url: string) => `location.replace(${JSON.stringify(url)});\ntrue;`;

  test("the page is visited afresh after the delay, never reloaded with its submission", async () => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], reloadIn: 5000 });
    visit(f, look("/health-information/add-condition"));
    f.injected.length = 0;
    await vi.advanceTimersByTimeAsync(4999);
    expect(f.injected).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.injected).toEqual([reloadOf(ORIGIN + "/health-information/add-condition")]);
    expect(state(f).runState).toBe("running");
  });

  // Assigning an address that differs from the page's only in its fragment is a jump within the page:
  // no request, no load, and the run would wait for good.
  test.each([
    ["the decision's address", { reloadUrl: ORIGIN + "/health-information/add-condition?x=1" }],
    ["the page's address when the decision has none", {}],
  ])("a page whose address has a fragment is requested again without it: %s", async (_n, extra) => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], reloadIn: 5000, ...extra });
    visit(f, look("/health-information/add-condition?x=1#conditionName"));
    f.injected.length = 0;
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.injected).toEqual([reloadOf(ORIGIN + "/health-information/add-condition?x=1")]);
  });

  test.each([
    ["stop", (f: Fixture) => f.controller.stopRun()],
    ["reset", (f: Fixture) => f.controller.resetRun()],
    ["a change of account", (f: Fixture) => f.controller.forgetAccount()],
  ])("a due reload does nothing after %s", async (_n, act) => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], reloadIn: 5000 });
    visit(f, look("/health-information/add-condition"));
    act(f);
    f.injected.length = 0;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.injected).toEqual([]);
  });
});

describe("loads that fail, and pages of trouble", () => {
  const CUT = "the connection was cut off before it answered";
  const DO = `/*DO*/${JSON.stringify([fill, click])}`;

  /** A started run paused on a page only the claimant may answer. */
  async function pausedOn(path: string): Promise<Fixture> {
    const f = await started();
    f.engines[0].queue.push({ actions: [], stop: "yours to answer" });
    visit(f, look(path));
    f.injected.length = 0;
    return f;
  }

  /** A started run that has read a page and clicked its button; the next load starts. */
  async function clicked(path = "/eligibility/a"): Promise<Fixture> {
    const f = await started();
    visit(f, look(path));
    loadStart(f, ORIGIN + path);
    f.injected.length = 0;
    return f;
  }

  test("a page of the run's that fails is loaded again by a GET after a wait, a bounded number of times, never read or answered meanwhile", async () => {
    const f = await clicked();
    const again = loadScript(ORIGIN + "/eligibility/a");
    for (let tries = 1; tries <= MAX_LOAD_RETRIES; tries++) {
      loadEnd(f, ORIGIN + "/eligibility/a", { error: CUT });
      expect(f.injected).toEqual([]);
      expect(state(f)).toMatchObject({ runState: "running", status: TEXTS.unreachableRetry(CUT, tries) });
      expect(f.engines[0].notTaken).toBe(tries);
      await vi.advanceTimersByTimeAsync(LOAD_RETRY_MS - 1);
      expect(f.injected).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(f.injected).toEqual([again]);
      f.injected.length = 0;
      loadStart(f, ORIGIN + "/eligibility/a");
    }
    loadEnd(f, ORIGIN + "/eligibility/a", { error: CUT });
    expect(state(f)).toMatchObject({ runState: "paused", status: TEXTS.unreachableStill(CUT) });
    await vi.advanceTimersByTimeAsync(LOAD_WAIT_MS * 2);
    expect(f.injected).toEqual([]);
    // A page of the form that loads carries the paused run on by itself, with the answers and evidence
    // taken again.
    loadStart(f, ORIGIN + "/eligibility/a");
    loadEnd(f, ORIGIN + "/eligibility/a", { status: 200 });
    expect(f.injected).toEqual([LOOK_SCRIPT]);
    post(f, look("/eligibility/a"));
    await settle();
    expect(f.engines[0].updates).toHaveLength(1);
    expect(state(f).runState).toBe("running");
    expect(f.injected.at(-1)).toBe(DO);
  });

  test.each([
    ["its page fails to load again and again", async (f: Fixture) => {
      for (let tries = 0; tries <= MAX_LOAD_RETRIES; tries++) {
        loadEnd(f, ORIGIN + "/health-information/task-list", { error: CUT });
        await vi.advanceTimersByTimeAsync(LOAD_RETRY_MS);
        loadStart(f, ORIGIN + "/health-information/task-list");
      }
    }],
    ["the form screen is left", async (f: Fixture) => f.controller.viewClosed()],
  ])("a read-back paused because %s no longer says the form is being checked", async (_what, meet) => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], goTo: ORIGIN + "/health-information/task-list", checking: true });
    visit(f, look("/health-information/submit-application/declaration"));
    expect(state(f)).toMatchObject({ runState: "running", checking: true });
    loadStart(f, ORIGIN + "/health-information/task-list");
    await meet(f);
    expect(state(f)).toMatchObject({ runState: "paused", checking: false });
  });

  test("a page that loads in between starts the count of tries again", async () => {
    const f = await clicked();
    for (let round = 0; round < MAX_LOAD_RETRIES + 2; round++) {
      loadEnd(f, ORIGIN + "/eligibility/a", { error: CUT });
      expect(state(f).status).toBe(TEXTS.unreachableRetry(CUT, 1));
      await vi.advanceTimersByTimeAsync(LOAD_RETRY_MS);
      visit(f, look("/eligibility/a"));
      loadStart(f, ORIGIN + "/eligibility/a");
    }
  });

  test("the claimant's own answer that fails is not loaded again over what they typed: they are told, and press its button again", async () => {
    const f = await pausedOn("/eligibility/contact");
    loadStart(f, ORIGIN + "/eligibility/contact");
    loadEnd(f, ORIGIN + "/eligibility/contact", { error: CUT });
    expect(state(f)).toMatchObject({ runState: "paused", status: TEXTS.unreachableOwn(CUT) });
    expect(f.engines[0].notTaken).toBe(0);
    await vi.advanceTimersByTimeAsync(LOAD_WAIT_MS * 2);
    expect(f.injected).toEqual([]);
    // Carry on reads the page as it stands (what the claimant typed is still on it).
    f.controller.stopRun();
    await f.controller.startRun();
    expect(f.injected).toEqual([LOOK_SCRIPT]);
  });

  test("stop and carry on after a failed page of the run's loads that page again, not the start and not the page left behind", async () => {
    const f = await clicked("/health-information/task-list");
    loadEnd(f, ORIGIN + "/health-information/about-condition", { error: CUT });
    f.controller.stopRun();
    expect(state(f).status).toBe(TEXTS.stopped);
    await f.controller.startRun();
    expect(f.injected).toEqual([loadScript(ORIGIN + "/health-information/about-condition")]);
    expect(f.engines).toHaveLength(2);
    expect(f.inputs[1]).toMatchObject({ carriedOn: true });
  });

  test("a failed load without a run says so in the status line", async () => {
    const f = fixture();
    await f.controller.loadForm();
    loadStart(f, ORIGIN + "/eligibility/check-if-eligible");
    loadEnd(f, ORIGIN + "/eligibility/check-if-eligible", { error: CUT });
    expect(state(f).status).toBe(TEXTS.unreachableFirst(CUT));
    // The start then loads the page that failed.
    await f.controller.startRun();
    expect(f.injected).toEqual([loadScript(ORIGIN + "/eligibility/check-if-eligible")]);
    // Stopped, with a page shown: the claimant's own press that failed leaves their page as it was.
    f.controller.stopRun();
    visit(f, look("/eligibility/a"));
    loadStart(f, ORIGIN + "/eligibility/b");
    loadEnd(f, ORIGIN + "/eligibility/b", { error: CUT });
    expect(state(f).status).toBe(TEXTS.unreachableIdle(CUT));
  });

  test("a look's status is the one its page's load came with, never one the page reports", async () => {
    const f = await started();
    loadStart(f, ORIGIN + "/eligibility/a");
    loadEnd(f, ORIGIN + "/eligibility/a", { status: 502 });
    post(f, { ...look("/eligibility/a#x"), status: 200 } as Look);
    loadStart(f, ORIGIN + "/eligibility/b");
    loadEnd(f, ORIGIN + "/eligibility/b");
    post(f, { ...look("/eligibility/b"), status: 503 } as Look);
    expect(f.engines[0].seen.map((l) => l.status)).toEqual([502, undefined]);
  });

  test.each([
    ["a gateway's error", { status: 502 }, "t", TEXTS.serviceTroubleOwn(502)],
    ["the service's own problem page", { status: 500 }, "Sorry, there is a problem with the service", TEXTS.serviceTroubleOwn(undefined)],
  ])("%s after the claimant's own answer takes them back to their page, which is not decided on meanwhile", async (_n, ending, title, text) => {
    const f = await pausedOn("/registration/contact");
    loadStart(f, ORIGIN + "/registration/contact");
    loadEnd(f, ORIGIN + "/registration/contact", ending);
    post(f, { ...look("/registration/contact"), title });
    expect(f.injected).toEqual([LOOK_SCRIPT, "history.back();\ntrue;"]);
    expect(f.engines[0].seen).toHaveLength(1);
    expect(state(f)).toMatchObject({ runState: "paused", status: text });
    // Their page back: the engine's pause for it keeps what they were told.
    f.engines[0].queue.push({ actions: [], stop: "yours to answer" });
    visit(f, look("/registration/contact"));
    expect(state(f).status).toBe(text);
  });

  test("a page of trouble where the claimant went (not their answer on the page they were on) is the engine's to load again", async () => {
    const f = await pausedOn("/registration/contact");
    loadStart(f, ORIGIN + "/eligibility/check-if-eligible");
    loadEnd(f, ORIGIN + "/eligibility/check-if-eligible", { status: 503 });
    post(f, look("/eligibility/check-if-eligible"));
    await settle();
    expect(f.engines[0].seen.at(-1)).toMatchObject({ url: ORIGIN + "/eligibility/check-if-eligible", status: 503 });
    expect(f.injected).not.toContain("history.back();\ntrue;");
  });

  test("before any task list, a reopened window goes to the page the run last read, never back to the start", () => {
    const target = { origin: ORIGIN, accessKey: KEY };
    const progress = { completed: 1, total: 3, percent: 33, sections: [] };
    const page = "/registration/contact";
    expect(
      [
        { runState: "paused", progress: EMPTY_PROGRESS, lastPage: page },
        { runState: "idle", progress: EMPTY_PROGRESS, lastPage: page },
        { runState: "running", progress, lastPage: "/health-information/add-condition/x/about-condition" },
        { runState: "idle", progress: EMPTY_PROGRESS, lastPage: null },
        { runState: "done", progress, lastPage: page },
      ].map((run) => windowStartUrl(target, run as Parameters<typeof windowStartUrl>[1])),
    ).toEqual([`${ORIGIN}/sandbox-access#${page}`, `${ORIGIN}/sandbox-access#${page}`, taskListUrl(target), formUrl(target), formUrl(target)]);
  });

  test("a decided look on a page of the form becomes the last page; a reset forgets it", async () => {
    const f = await started();
    visit(f, look("/eligibility/a?x=1#y"));
    expect(state(f).lastPage).toBe("/eligibility/a");
    f.controller.resetRun();
    expect(state(f).lastPage).toBeNull();
  });
});

describe("pages outside the form target", () => {
  test("a load elsewhere is not read and pauses the run; coming back carries on", async () => {
    const f = await started();
    f.injected.length = 0;
    loadStart(f, "https://sign-in.example/login");
    loadEnd(f, "https://sign-in.example/login");
    expect(f.injected).toEqual([]);
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.elsewhere("https://sign-in.example", ORIGIN));
    visit(f, look("/eligibility/a"));
    await settle();
    expect(state(f).runState).toBe("running");
    expect(f.engines[0].seen).toHaveLength(1);
  });

  test.each([
    ["a look posted with a foreign address", ORIGIN + "/eligibility/a", "https://evil.example/health-information/submit-application/confirmation", "https://evil.example"],
    ["a foreign page's look claiming the target", "https://evil.example/page", ORIGIN + "/health-information/submit-application/confirmation", "https://evil.example"],
    ["a look of the target's host on another port", "http://127.0.0.1:4101/x", "http://127.0.0.1:4101/health-information/submit-application/confirmation", "http://127.0.0.1:4101"],
  ])("%s moves nothing", async (_n, loaded, claimed, shown) => {
    const f = await started();
    f.engines[0].queue.push({ actions: [], done: true });
    loadStart(f, loaded);
    if (!loaded.startsWith(ORIGIN)) loadEnd(f, loaded);
    f.injected.length = 0;
    const l = look("", rows(3, 3));
    l.url = claimed;
    post(f, l);
    await vi.runAllTimersAsync();
    expect(f.engines[0].seen).toHaveLength(0);
    expect(f.injected).toEqual([]);
    expect(f.calls.submitted).toBe(0);
    expect(state(f).progress.total).toBe(0);
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toContain(shown);
  });

  test("a page script's error from a foreign page is ignored", async () => {
    const f = await started();
    loadStart(f, "https://evil.example/");
    f.controller.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "error", message: "Call 0900" }) } });
    expect(state(f).status).not.toContain("0900");
  });

  test.each([
    ["failed", TEXTS.gateFailed],
    ["refused", TEXTS.gateRefused],
  ])("the gate script's report that its request %s pauses the run with a clear text", async (what, text) => {
    const f = await started();
    visit(f, look("/sandbox-access#/eligibility/check-if-eligible"));
    expect(state(f).runState).toBe("running");
    f.controller.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "error", message: what === "failed" ? GATE_FAILED : GATE_REFUSED }) } });
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(text);
    expect(f.engines[0].seen).toHaveLength(0);
  });

  test("the gate page on its way in is not read; the gate page after a refused key pauses with a message", async () => {
    const f = await started();
    visit(f, look("/sandbox-access#/eligibility/check-if-eligible"));
    expect(state(f).runState).toBe("running");
    expect(f.engines[0].seen).toHaveLength(0);
    visit(f, look("/sandbox-access"));
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.gateRefused);
    expect(f.engines[0].seen).toHaveLength(0);
  });
});

describe("stopping, forgetting and leaving", () => {
  test("after a stop loads are not read and messages ignored, but the window's address is followed", async () => {
    const f = await started();
    f.controller.stopRun();
    f.injected.length = 0;
    visit(f, look("/health-information/task-list", rows(1, 2)));
    expect(f.injected).toEqual([]);
    expect(f.engines[0].seen).toHaveLength(0);
    await f.controller.startRun();
    expect(f.injected).toEqual([LOOK_SCRIPT]);
  });

  test("reset forgets the run but keeps the form and claimant", async () => {
    const f = await started();
    visit(f, look("/health-information/task-list", rows(1, 2)));
    f.controller.resetRun();
    expect(state(f)).toMatchObject({ runState: "idle", status: "", progress: { total: 0 }, form: { origin: ORIGIN }, claimant: { firstName: "Ada" } });
  });

  test("leaving the form screen pauses a running run", async () => {
    const f = await started();
    f.controller.viewClosed();
    expect(state(f).runState).toBe("paused");
    expect(state(f).status).toBe(TEXTS.screenLeft);
    f.controller.stopRun();
    f.controller.viewClosed();
    expect(state(f).runState).toBe("idle");
  });

  test("a form window closed by hand pauses a running run with how to open it again, and drops a click's wait", async () => {
    const f = await started();
    visit(f, look("/eligibility/check-if-eligible"));
    expect(f.injected.at(-1)).toContain("/*DO*/");
    f.controller.formEvents.onWindowClosed();
    expect(state(f)).toMatchObject({ runState: "paused", status: TEXTS.windowClosed });
    // The click's 10-second wait ends with the pause: nothing more is sent to the window.
    const sent = f.injected.length;
    vi.advanceTimersByTime(NAVIGATION_WAIT_MS * 3);
    expect(f.injected).toHaveLength(sent);
    expect(state(f).status).toBe(TEXTS.windowClosed);
    // Stopped or never started, a closed window changes nothing.
    f.controller.stopRun();
    f.controller.formEvents.onWindowClosed();
    expect(state(f)).toMatchObject({ runState: "idle", status: TEXTS.stopped });
  });

  test("a running run checks a window it has not heard from for a while, and pauses when the check finds it closed", async () => {
    const f = await started();
    let open = true;
    let checks = 0;
    const handle = f.controller.webView.current!;
    f.controller.webView.current = {
      ...handle,
      check: async () => {
        checks++;
        if (!open) f.controller.formEvents.onWindowClosed();
      },
    };
    await vi.advanceTimersByTimeAsync(WINDOW_CHECK_MS - 1);
    loadStart(f, ORIGIN + "/eligibility/check-if-eligible");
    await vi.advanceTimersByTimeAsync(WINDOW_CHECK_MS - 1);
    expect(checks).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks).toBe(1);
    await vi.advanceTimersByTimeAsync(WINDOW_CHECK_MS);
    expect(checks).toBe(2);
    expect(state(f).runState).toBe("running");
    open = false;
    await vi.advanceTimersByTimeAsync(WINDOW_CHECK_MS);
    expect(state(f)).toMatchObject({ runState: "paused", status: TEXTS.windowClosed });
    await vi.advanceTimersByTimeAsync(WINDOW_CHECK_MS * 4);
    expect(checks).toBe(3);
  });

  test("a change of account clears the form, claimant, progress and run; a late account reply is dropped", async () => {
    const f = fixture();
    const { result, rerender } = renderHook(({ signedIn }) => usePipRunner({ services: f.services, signedIn }), { initialProps: { signedIn: true as boolean | null } });
    await act(async () => {
      await result.current.loadForm();
      await result.current.startRun();
    });
    act(() => {
      result.current.formEvents.onLoadStart({ nativeEvent: { url: ORIGIN + "/health-information/task-list" } });
      result.current.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "look", look: look("/health-information/task-list", rows(1, 2)) }) } });
    });
    expect(result.current.progress.total).toBe(3);
    let release!: () => void;
    f.services.fetchAccount = () => new Promise((resolve) => (release = () => resolve(f.account)));
    const late = result.current.loadForm();
    rerender({ signedIn: false });
    await act(async () => {
      release();
      await late;
    });
    expect(result.current).toMatchObject({ form: null, claimant: null, runState: "idle", progress: { total: 0 }, canResume: false });
    act(() => result.current.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "look", look: look("/eligibility/a") }) } }));
    expect(f.engines[0].seen).toHaveLength(1);
  });

  test("the shared controller outside its provider fails plainly", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Probe() {
      useSharedPipRunner();
      return null;
    }
    expect(() => render(<Probe />)).toThrow("PipRunnerProvider is missing above this screen");
  });
});
