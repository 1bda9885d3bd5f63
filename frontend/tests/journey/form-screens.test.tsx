import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { keyOf, signInAs } from "../signed-in";

const router = { push: vi.fn(), replace: vi.fn(), back: vi.fn(), canGoBack: () => true };
vi.mock("../../foundation/navigation", async () => {
  const react = await import("react");
  return { useRouter: () => router, useFocusEffect: (effect: () => void) => react.useEffect(effect, [effect]) };
});
const pipState = { current: { stage: "ready", dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" } as Record<string, unknown> };
vi.mock("../../journey/pip-status", () => ({ usePipStatus: () => ({ state: pipState.current, refresh: () => undefined }) }));

import { PipRunnerProvider, formUrl, taskListUrl, useSharedPipRunner, type PipRunner } from "../../engine/pip-runner";
import { accessGate, TIDY_PAGE } from "../../engine/page-scripts";
import type { DecisionRunner, RunServices } from "../../engine/run-services";
import { TEXTS } from "../../engine/run-controller";
import type { Decision, Look, TaskRow } from "../../engine/types";
import { SessionProvider } from "../../foundation/session";
import { DossierScreen, type FormViewProps } from "../../journey/DossierScreen";
import { PipDeclarationScreen, canSign } from "../../journey/DeclarationScreen";
import { CONFETTI, PipSubmittedScreen, confettiFrame } from "../../journey/SubmittedScreen";

const ORIGIN = "http://127.0.0.1:4100";
const TARGET = { origin: ORIGIN, accessKey: "gate-key" };

class QueueEngine implements DecisionRunner {
  queue: Decision[] = [];
  decide(): Decision {
    return this.queue.shift() ?? { actions: [] };
  }
}

let engine: QueueEngine;
let accountCalls: number;
let viewProps: FormViewProps | null;
let runner: PipRunner;

function services(): RunServices {
  return {
    fetchAccount: async () => {
      accountCalls++;
      return { firstName: "Ada", lastName: "Lane ", leadRef: "QB-1001", pipForm: TARGET };
    },
    fetchAnswerObject: async () => ({ claimant: {} }),
    reportPipFormFilled: async () => undefined,
    reportPipSubmitted: async () => undefined,
    loadEvidenceForRun: async () => ({ ready: true, files: [] }),
    scheduleReviewReminders: async () => undefined,
    cancelReviewReminders: async () => undefined,
    createRunner: () => (engine = new QueueEngine()),
    isFormPage: (url, origin) => url.startsWith(origin + "/health-information/") || url.startsWith(origin + "/eligibility"),
    isSandbox: () => true,
    progressFromTaskRows: (rows) => {
      const kept = rows.filter((r) => r.status);
      if (!kept.length) return null;
      const completed = kept.filter((r) => r.status === "Completed").length;
      return { completed, total: kept.length, percent: Math.min(99, Math.round((100 * completed) / kept.length)), sections: [] };
    },
    doScript: () => "DO",
    look: "LOOK",
  };
}

function FakeFormView(props: FormViewProps) {
  viewProps = props;
  props.webView.current = { injectJavaScript: () => undefined, reload: () => undefined };
  return <p>form view at {props.uri}</p>;
}

function Probe() {
  runner = useSharedPipRunner();
  return null;
}

let hostServices: RunServices;
function host(show: boolean) {
  return (
    <SessionProvider>
      <PipRunnerProvider services={hostServices}>
        <Probe />
        {show ? <DossierScreen FormView={FakeFormView} /> : null}
      </PipRunnerProvider>
    </SessionProvider>
  );
}

function renderScreen() {
  hostServices = services();
  return render(host(true));
}

const rows = (done: number, of: number): TaskRow[] => [
  ...Array.from({ length: of }, (_, i) => ({ name: `S${i}`, href: `/health-information/s${i}`, status: i < done ? "Completed" : "In progress" })),
  { name: "Submit application", href: "/health-information/submit-application", status: "Not started" },
];

function page(path: string, taskRows: TaskRow[] = []): void {
  const look: Look = { url: ORIGIN + path, title: "", error: null, taskRows, summaryListNames: [], bulletListNames: [], dropdowns: {}, tickboxes: [] };
  act(() => {
    viewProps!.formEvents.onLoadStart({ nativeEvent: { url: look.url } });
    viewProps!.formEvents.onLoadEnd({ nativeEvent: { url: look.url } });
    viewProps!.formEvents.onMessage({ nativeEvent: { data: JSON.stringify({ type: "look", look }) } });
  });
}

async function begin(): Promise<void> {
  renderScreen();
  fireEvent.click(await screen.findByRole("button", { name: "Begin your review" }));
  await screen.findByText(/form view at/);
}

async function start(): Promise<void> {
  await act(async () => {
    await runner.startRun();
  });
}

beforeEach(() => {
  localStorage.clear();
  signInAs();
  accountCalls = 0;
  viewProps = null;
  router.push.mockReset();
  router.replace.mockReset();
  router.back.mockReset();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("form screen", () => {
  test("a first visit shows the cover with the claim's details, and opens no form view", async () => {
    renderScreen();
    await screen.findByText("Ada Lane");
    expect(screen.getByText("4 March 2025")).toBeTruthy();
    expect(screen.getByText("QB-1001")).toBeTruthy();
    expect(screen.getByText("5 March 2025, with Marlo")).toBeTruthy();
    expect(viewProps).toBeNull();
  });

  test("beginning shows the working layout on the start page through the gate", async () => {
    await begin();
    expect(screen.getByTestId("progress-strip").textContent).toBe("Read each section as Marlo fills it in");
    expect(screen.getByText("0%")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Start filling my form" })).toBeTruthy();
    expect(viewProps!.uri).toBe(formUrl(TARGET));
    expect(viewProps!.injectedJavaScript).toBe(accessGate(TARGET.accessKey, ORIGIN) + TIDY_PAGE);
    expect(viewProps!.formEvents).toBe(runner.formEvents);
    expect(accountCalls).toBe(1);
  });

  test("while running: counts in the strip and on the cover, and the stop button", async () => {
    await begin();
    await start();
    page("/health-information/task-list", rows(4, 8));
    expect(screen.getByTestId("progress-strip").textContent).toBe("4 of 9 sections · Marlo is typing your answers");
    expect(screen.getByText("4 of 9 sections done")).toBeTruthy();
    expect(screen.getByText("Marlo is filling in your form")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop filling my form" }));
    expect(screen.getByTestId("run-status").textContent).toBe("Stopped");
    expect(screen.queryByText("Marlo is filling in your form")).toBeNull();
    expect(screen.getByRole("button", { name: "Carry on filling my form" })).toBeTruthy();
  });

  test("every section but the submit row Completed and the run paused: the declaration button, no status", async () => {
    await begin();
    await start();
    page("/health-information/task-list", rows(3, 3));
    expect(screen.getByRole("button", { name: "Stop filling my form" })).toBeTruthy();
    engine.queue.push({ actions: [], stop: "Your form is filled in. Check it, then sign and send it yourself", filled: true });
    page("/health-information/submit-application/declaration");
    expect(screen.queryByTestId("run-status")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Go to the declaration" }));
    expect(router.push).toHaveBeenCalledWith("/pip-declaration");
  });

  test.each([
    ["paused on another page", { actions: [], stop: "The page shows an error: The selected file could not be uploaded" }],
    ["still running", { actions: [] }],
  ])("every section but the submit row Completed and the run %s: the status line and the run button stay", async (_n, decision) => {
    await begin();
    await start();
    page("/health-information/task-list", rows(3, 3));
    engine.queue.push(decision);
    page("/health-information/upload/x/file");
    expect(screen.queryByRole("button", { name: "Go to the declaration" })).toBeNull();
    expect(screen.getByRole("button", { name: "Stop filling my form" })).toBeTruthy();
    expect(screen.getByTestId("run-status").textContent).not.toBe("");
  });

  test("with a stored declaration the bar says who signed it", async () => {
    localStorage.setItem(keyOf("pip_declaration"), JSON.stringify({ name: "Ada Lane", signedAt: "2025-03-06T10:00:00.000Z" }));
    await begin();
    await start();
    page("/health-information/task-list", rows(3, 3));
    engine.queue.push({ actions: [], stop: "filled", filled: true });
    page("/health-information/submit-application/declaration");
    expect(screen.getByText("Signed by Ada Lane. Press Submit application on the form to send it to the DWP.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Go to the declaration" })).toBeNull();
  });

  test("while the form is read back the strip says so; offered, it says the form holds the answers", async () => {
    await begin();
    await start();
    page("/health-information/task-list", rows(3, 3));
    engine.queue.push({ actions: [], goTo: ORIGIN + "/health-information/task-list", checking: true });
    page("/health-information/submit-application/declaration");
    expect(screen.getByTestId("progress-strip").textContent).toBe("3 of 4 sections · Marlo is checking the form against your answers");
    engine.queue.push({ actions: [], stop: "Your form is filled in. Check it, then sign and send it yourself", filled: true });
    page("/health-information/submit-application/declaration");
    expect(screen.getByTestId("progress-strip").textContent).toBe("3 of 4 sections · The form holds your answers");
    expect(screen.getByRole("button", { name: "Go to the declaration" })).toBeTruthy();
  });

  test("signed, then the answers change: back in view, \"Signed by …\" is withdrawn and the form read again", async () => {
    localStorage.setItem(keyOf("pip_declaration"), JSON.stringify({ name: "Ada Lane", signedAt: "2025-03-06T10:00:00.000Z" }));
    const answers = { current: { claimant: {} } as Record<string, unknown> };
    hostServices = { ...services(), fetchAnswerObject: async () => answers.current };
    const view = render(host(true));
    fireEvent.click(await screen.findByRole("button", { name: "Begin your review" }));
    await screen.findByText(/form view at/);
    await start();
    page("/health-information/task-list", rows(3, 3));
    engine.queue.push({ actions: [], stop: "filled", filled: true });
    page("/health-information/submit-application/declaration");
    const signed = "Signed by Ada Lane. Press Submit application on the form to send it to the DWP.";
    await screen.findByText(signed);
    // The claimant corrects an answer elsewhere in the app and comes back to the form screen.
    answers.current = { claimant: { surname: "Lane-Smith" } };
    view.rerender(host(false));
    view.rerender(host(true));
    await waitFor(() => expect(screen.queryByText(signed)).toBeNull());
    expect(screen.queryByRole("button", { name: "Go to the declaration" })).toBeNull();
  });

  test("the end of the run replaces the screen with the submitted screen", async () => {
    await begin();
    await start();
    engine.queue.push({ actions: [], done: true });
    page("/health-information/submit-application/confirmation");
    await waitFor(() => expect(router.replace).toHaveBeenCalledWith("/pip-submitted"));
  });

  test("a second visit with a stopped run skips the cover, opens on the task list and offers to carry on", async () => {
    const view = renderScreen();
    fireEvent.click(await screen.findByRole("button", { name: "Begin your review" }));
    await screen.findByText(/form view at/);
    await start();
    page("/health-information/task-list", rows(1, 3));
    act(() => runner.stopRun());
    view.rerender(host(false));
    viewProps = null;
    view.rerender(host(true));
    expect(viewProps!.uri).toBe(taskListUrl(TARGET));
    expect(screen.getByRole("button", { name: "Carry on filling my form" })).toBeTruthy();
    expect(accountCalls).toBe(1);
  });

  test("leaving the screen while the run is running pauses it", async () => {
    const view = renderScreen();
    fireEvent.click(await screen.findByRole("button", { name: "Begin your review" }));
    await screen.findByText(/form view at/);
    await start();
    expect(runner.runState).toBe("running");
    view.rerender(host(false));
    expect(runner.runState).toBe("paused");
    expect(runner.status).toBe(TEXTS.screenLeft);
  });
});

describe("declaration", () => {
  test.each([
    [{ true: true, self: true }, "A", false],
    [{ true: true, self: true }, " A ", false],
    [{ true: true, self: true }, "Al", true],
    [{ true: false, self: true }, "Ada", false],
    [{ true: true, self: false }, "Ada", false],
  ])("ticks %j and name %j: can sign %s", (ticks, name, ok) => {
    expect(canSign(ticks, name, false)).toBe(ok);
    expect(canSign(ticks, name, true)).toBe(false);
  });

  test("signing stores the trimmed name and goes back to the form screen", async () => {
    render(<PipDeclarationScreen />);
    const button = screen.getByRole("button", { name: "Sign and go to submit" });
    expect(button.getAttribute("aria-disabled")).toBe("true");
    for (const box of screen.getAllByRole("checkbox")) fireEvent.click(box);
    fireEvent.change(screen.getByLabelText("Type your full name to sign"), { target: { value: "  Ada Lane " } });
    fireEvent.click(button);
    await waitFor(() => expect(router.back).toHaveBeenCalled());
    const stored = JSON.parse(localStorage.getItem(keyOf("pip_declaration"))!);
    expect(Object.keys(stored)).toEqual(["name", "signedAt"]);
    expect(stored.name).toBe("Ada Lane");
  });

  test("a signature that cannot be saved says so and leaves the button usable", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("Storage is full");
    });
    render(<PipDeclarationScreen />);
    for (const box of screen.getAllByRole("checkbox")) fireEvent.click(box);
    fireEvent.change(screen.getByLabelText("Type your full name to sign"), { target: { value: "Ada" } });
    fireEvent.click(screen.getByRole("button", { name: "Sign and go to submit" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Your signature couldn’t be saved: Storage is full");
    expect(screen.getByRole("button", { name: "Sign and go to submit" }).getAttribute("aria-disabled")).toBeNull();
    expect(router.back).not.toHaveBeenCalled();
  });
});

describe("submitted screen", () => {
  test("confetti pieces are spread and staggered", () => {
    expect(CONFETTI.slice(0, 4).map((p) => [p.left, p.delay, p.light])).toEqual([
      [0, 0, true],
      [47, 140, false],
      [94, 280, true],
      [41, 420, false],
    ]);
    expect(CONFETTI[7].delay).toBe(0);
    expect(confettiFrame(0, 800)).toEqual({ y: -20, turn: 0, opacity: 1 });
    expect(confettiFrame(0.9, 800).opacity).toBeCloseTo(0.5);
    expect(confettiFrame(1, 800)).toEqual({ y: 800, turn: 540, opacity: 0 });
  });

  test("what happens next, with dashes for what is not known, and back home", () => {
    pipState.current = { stage: "loading" };
    render(
      <SessionProvider>
        <PipRunnerProvider services={services()}>
          <PipSubmittedScreen />
        </PipRunnerProvider>
      </SessionProvider>,
    );
    expect(screen.getByText("Backdated to —")).toBeTruthy();
    expect(screen.getByText("Reference —")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to home" }));
    expect(router.replace).toHaveBeenCalledWith("/");
  });
});
