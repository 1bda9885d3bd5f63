// The filled and submitted reports are kept on this computer until the back end has them.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { BrixError, BrixUnreachable } from "../../../foundation/brix";
import { FIRST_RETRY_MS, MAX_RETRY_MS, PIP_PENDING_REPORTS_KEY, ReportQueue, type ReportKind } from "../../../engine/report-queue";

const A = "07700900001";
const B = "07700900002";

/** A back end that fails the next `failures` sends with `failure`, then takes each report, noting whose session sent it. */
function backEnd(failures: unknown[] = []) {
  const had: string[] = [];
  let signedIn: string | null = A;
  const send = (kind: ReportKind) => async () => {
    const failure = failures.shift();
    if (failure !== undefined) throw failure;
    had.push(`${kind} by ${signedIn}`);
  };
  const deps = { send: { filled: send("filled"), submitted: send("submitted") }, account: async () => signedIn, knownAccount: () => signedIn };
  return { had, deps, signIn: (account: string | null) => (signedIn = account) };
}

const kept = (account: string) => localStorage.getItem(`${PIP_PENDING_REPORTS_KEY}:${account}`);
const down = () => new BrixUnreachable("http://brix.test");

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

describe("reports kept until the back end has them", () => {
  test("a report the back end never got is sent again with a growing delay until it arrives, once", async () => {
    const failures = [down(), new BrixError("BRIX returned 502", 502), down(), down()];
    const b = backEnd([...failures]);
    const queue = new ReportQueue(b.deps);
    await expect(queue.deliver("filled")).rejects.toThrow("Can't reach BRIX at http://brix.test");
    expect(kept(A)).toBe('["filled"]');
    let wait = FIRST_RETRY_MS;
    for (let i = 1; i < failures.length; i++) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(b.had).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      wait *= 2;
    }
    await vi.advanceTimersByTimeAsync(wait);
    expect(b.had).toEqual([`filled by ${A}`]);
    expect(kept(A)).toBeNull();
    await vi.advanceTimersByTimeAsync(MAX_RETRY_MS * 4);
    expect(b.had).toHaveLength(1);
  });

  test("the delay between tries doubles up to its cap", async () => {
    const tries: number[] = [];
    const queue = new ReportQueue({
      send: {
        filled: async () => {
          tries.push(Date.now());
          if (tries.length < 10) throw down();
        },
        submitted: async () => undefined,
      },
      account: async () => A,
      knownAccount: () => A,
    });
    await queue.deliver("filled").catch(() => undefined);
    await vi.advanceTimersByTimeAsync(MAX_RETRY_MS * 10);
    const gaps = tries.slice(1).map((t, i) => t - tries[i]);
    expect(gaps).toEqual([5, 10, 20, 40, 80, 160, 300, 300, 300].map((s) => s * 1000));
    expect(kept(A)).toBeNull();
  });

  test("a report kept when the app ended goes at the next start, in order, and only with its own account's session", async () => {
    const first = backEnd([down(), down(), down()]);
    const queue = new ReportQueue(first.deps);
    await queue.deliver("filled").catch(() => undefined);
    await queue.deliver("submitted").catch(() => undefined);
    expect(kept(A)).toBe('["filled","submitted"]');
    // The app ends with both kept; at the next start another account is signed in first.
    const next = backEnd();
    next.signIn(B);
    const restarted = new ReportQueue(next.deps);
    await restarted.flush();
    expect(next.had).toEqual([]);
    next.signIn(A);
    await restarted.flush();
    expect(next.had).toEqual([`filled by ${A}`, `submitted by ${A}`]);
    expect(kept(A)).toBeNull();
  });

  test.each([
    ["a refusal of the report itself is dropped", new BrixError("Already told", 409), null, 0],
    ["an ended session keeps it for the next sign-in, without tries meanwhile", new BrixError("Sign in again", 401), '["filled"]', 0],
    ["a gateway's error keeps it and tries again", new BrixError("BRIX returned 503", 503), null, 1],
  ])("%s", async (_n, failure, left, delivered) => {
    const b = backEnd([failure]);
    const queue = new ReportQueue(b.deps);
    await expect(queue.deliver("filled")).rejects.toBe(failure);
    await vi.advanceTimersByTimeAsync(FIRST_RETRY_MS);
    expect(kept(A)).toBe(left);
    expect(b.had).toHaveLength(delivered);
  });

  test("a report made again while one is kept is kept once and delivered once", async () => {
    const b = backEnd([down()]);
    const queue = new ReportQueue(b.deps);
    await queue.deliver("filled").catch(() => undefined);
    await queue.deliver("filled");
    expect(b.had).toEqual([`filled by ${A}`]);
    await vi.advanceTimersByTimeAsync(MAX_RETRY_MS);
    expect(b.had).toHaveLength(1);
  });

  test("a deleted account's kept reports are forgotten", async () => {
    const b = backEnd([down()]);
    const queue = new ReportQueue(b.deps);
    await queue.deliver("filled").catch(() => undefined);
    await queue.forget(A);
    expect(kept(A)).toBeNull();
  });
});
