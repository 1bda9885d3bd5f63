// The engine's back-end exchanges against the running stand-in, its failure modes included.
import { beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { MemoryStorage, useHarness } from "./setup";

const harness = useHarness();
const PHONE = "07700900417";

const storage = new MemoryStorage();
let reports: typeof import("../../engine/reports");
let api: typeof import("../../foundation/account-api");

beforeAll(async () => {
  vi.stubGlobal("window", { localStorage: storage });
  vi.stubEnv("QUILLORY_BRIX_ORIGIN", harness.info.api);
  vi.resetModules();
  reports = await import("../../engine/reports");
  api = await import("../../foundation/account-api");
});

beforeEach(async () => {
  storage.clear();
  await harness.reset();
  await api.signIn(PHONE, "quillory-demo-claimant");
  await harness.clearRequests();
});

const reportsOf = async () =>
  (await harness.control<{ reports: Record<string, { filled: { body: string }[]; submitted: { body: string }[] }> }>("GET", `/__standin/reports?phone=${PHONE}`)).reports[PHONE];

describe("answers and reports", () => {
  test("the answer object, then the filled and submitted reports with their agreed bodies", async () => {
    await harness.control("PATCH", `/__standin/accounts/${PHONE}/claim`, { answers: "complete" });
    const answers = await reports.fetchAnswerObject();
    expect(Object.keys(answers).length).toBeGreaterThan(0);
    await reports.reportPipFormFilled();
    await reports.reportPipSubmitted();
    const sent = (await harness.requests()).filter((r) => r.method !== "OPTIONS");
    expect(sent.map((r) => `${r.method} ${r.path} ${r.status}`)).toEqual([
      "GET /api/mobile/answer-object 200",
      "POST /api/mobile/pip-form-filled 204",
      "POST /api/mobile/pip-form-submitted 204",
    ]);
    for (const r of sent) expect(r.headers.authorization).toMatch(/^Bearer \*\*\*[0-9a-f]{12}$/);
    const got = await reportsOf();
    expect(got.filled.map((r) => JSON.parse(r.body))).toEqual([{ device: "desktop" }]);
    expect(got.submitted).toHaveLength(1);
  });

  test("answers not ready: the back end's text, and no run can start on them", async () => {
    await expect(reports.fetchAnswerObject()).rejects.toThrow("Your answers aren’t ready yet");
  });

  test.each([
    ["fetchAnswerObject", () => reports.fetchAnswerObject()],
    ["reportPipFormFilled", () => reports.reportPipFormFilled()],
    ["reportPipSubmitted", () => reports.reportPipSubmitted()],
  ])("%s without a session token sends nothing and fails with \"Sign in first\"", async (_name, call) => {
    storage.clear();
    await expect(call()).rejects.toThrow("Sign in first");
    expect(await harness.requests()).toEqual([]);
  });
});

describe("a failed report is written to the console only", () => {
  test.each([
    ["a refusal", "/api/mobile/pip-form-filled", { kind: "status", status: 500, body: { error: "Reports are paused" } }, "sendFilledReport", "BRIX wasn't told the form is filled in: Reports are paused"],
    ["a refusal", "/api/mobile/pip-form-submitted", { kind: "status", status: 503, body: { error: "Try later" } }, "sendSubmittedReport", "BRIX wasn't told about the submission: Try later"],
    ["a dropped connection", "/api/mobile/pip-form-filled", { kind: "drop" }, "sendFilledReport", `BRIX wasn't told the form is filled in: Can't reach BRIX at ${harness.info.api}`],
    ["a dropped connection", "/api/mobile/pip-form-submitted", { kind: "drop" }, "sendSubmittedReport", `BRIX wasn't told about the submission: Can't reach BRIX at ${harness.info.api}`],
  ] as const)("%s of %s", async (_what, path, fault, send, line) => {
    await harness.fault({ method: "POST", path, ...fault });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      await expect(reports[send]()).resolves.toBeUndefined();
      expect(errors.mock.calls.map((c) => c.join(" "))).toEqual([line]);
    } finally {
      errors.mockRestore();
    }
    expect((await harness.requests()).filter((r) => r.path === path)).toHaveLength(1);
  });

  test("signed out: the report's failure is \"Sign in first\" on the console", async () => {
    storage.clear();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      await reports.sendSubmittedReport();
      expect(errors.mock.calls.map((c) => c.join(" "))).toEqual(["BRIX wasn't told about the submission: Sign in first"]);
    } finally {
      errors.mockRestore();
    }
  });
});

describe("a report is kept until the back end has it", () => {
  const filledCount = async () => (await reportsOf())?.filled.length ?? 0;

  test("a filled report the back end never got is kept on this computer and sent again until it arrives, once", async () => {
    await harness.fault({ method: "POST", path: "/api/mobile/pip-form-filled", kind: "drop", times: 2 });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await expect(reports.pendingReports.deliver("filled")).rejects.toThrow(`Can't reach BRIX at ${harness.info.api}`);
      expect(storage.getItem(`pip_pending_reports:${PHONE}`)).toBe('["filled"]');
      await vi.advanceTimersByTimeAsync(5_000);
      expect(await filledCount()).toBe(0);
      await vi.advanceTimersByTimeAsync(10_000);
      await expect.poll(filledCount).toBe(1);
      expect(storage.getItem(`pip_pending_reports:${PHONE}`)).toBeNull();
      await vi.advanceTimersByTimeAsync(600_000);
    } finally {
      vi.useRealTimers();
    }
    expect(await filledCount()).toBe(1);
    expect((await harness.requests()).filter((r) => r.path === "/api/mobile/pip-form-filled" && r.method === "POST")).toHaveLength(3);
  });
});
