import { act, render } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The hook refreshes through the screen's focus effect; here the screen is always in focus.
vi.mock("../../foundation/navigation", async () => {
  const react = await import("react");
  return { useFocusEffect: (effect: () => void) => react.useEffect(effect, [effect]) };
});

import { loadPipStatus, usePipStatus, type PipStatus } from "../../journey/pip-status";
import { UNREACHABLE_TEXT } from "../../foundation/brix";

const reply = (status: number, body: unknown) =>
  new Response(body === undefined ? null : JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("loadPipStatus", () => {
  it("is signed out without a request when no token is stored", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    expect(await loadPipStatus()).toEqual({ stage: "signed_out" });
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<Response>, PipStatus]>([
    ["keeps the reply whole", async () => reply(200, { stage: "in_progress", completed: 3, total: 12, extra: 1 }), { stage: "in_progress", completed: 3, total: 12, extra: 1 }],
    ["reads 401 as signed out, whatever it says", async () => reply(401, { error: "Your session has ended." }), { stage: "signed_out" }],
    ["shows a refusal's text", async () => reply(500, { error: "Database busy" }), { stage: "failed", message: "Database busy" }],
    ["says in plain words what to do when the back end cannot be reached", async () => Promise.reject(new TypeError("fetch failed")), { stage: "failed", message: UNREACHABLE_TEXT }],
    // A reply without a stage is a failed check, never a status the screens read from.
    ["fails a 204", async () => new Response(null, { status: 204 }), { stage: "failed", message: "BRIX returned 204" }],
    ["fails an empty 200", async () => new Response("", { status: 200 }), { stage: "failed", message: "BRIX returned 200" }],
    ["fails a JSON null", async () => reply(200, null), { stage: "failed", message: "BRIX returned 200" }],
    ["fails an object without a stage", async () => reply(200, { completed: 1, total: 2 }), { stage: "failed", message: "BRIX returned 200" }],
    ["fails an array", async () => reply(200, [{ stage: "ready" }]), { stage: "failed", message: "BRIX returned 200" }],
  ])("%s", async (_name, answer, expected) => {
    localStorage.setItem("brix_session_token", "tok-1");
    const fetch = vi.fn(answer);
    vi.stubGlobal("fetch", fetch);
    expect(await loadPipStatus()).toEqual(expected);
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("http://brix.test/api/mobile/pip-status");
    expect((init.headers as Record<string, string>).Authorization).toBe("Bearer tok-1");
  });
});

describe("usePipStatus", () => {
  it("keeps only the outcome of the latest refresh when replies come back out of order", async () => {
    localStorage.setItem("brix_session_token", "tok-1");
    const pending: ((r: Response) => void)[] = [];
    vi.stubGlobal("fetch", vi.fn(() => new Promise<Response>((resolve) => pending.push(resolve))));
    const seen: PipStatus[] = [];
    let refresh = () => {};
    function Probe() {
      const status = usePipStatus();
      refresh = status.refresh;
      useEffect(() => {
        seen.push(status.state);
      }, [status.state]);
      return null;
    }
    render(<Probe />);
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    act(() => refresh());
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[1](reply(200, { stage: "ready" })));
    await act(async () => pending[0](reply(200, { stage: "not_registered" })));
    expect(seen.at(-1)).toEqual({ stage: "ready" });
    expect(seen).not.toContainEqual({ stage: "not_registered" });
  });
});
