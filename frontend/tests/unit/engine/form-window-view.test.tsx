// The form window view over a recording stand-in for the shell's bridge object.
import { act, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { FormViewHandle } from "../../../engine/FormWindowView";

type Listener = { event: string; handler: (e: { event: string; id: number; payload: unknown }) => void; id: number };

function fakeShell() {
  const calls: Array<[string, unknown]> = [];
  const listeners = new Map<number, Listener>();
  const pendingSubs: Array<() => void> = [];
  let nextId = 1;
  let holdSubscriptions = false;
  const answers = new Map<string, () => Promise<unknown>>();
  const shell = {
    calls,
    listeners,
    hold() {
      holdSubscriptions = true;
    },
    release() {
      holdSubscriptions = false;
      pendingSubs.splice(0).forEach((go) => go());
    },
    answer(cmd: string, f: () => Promise<unknown>) {
      answers.set(cmd, f);
    },
    emit(event: string, payload: unknown) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler({ event, id: l.id, payload });
    },
    bridge: {
      invoke(cmd: string, args?: unknown) {
        calls.push([cmd, args]);
        return answers.get(cmd)?.() ?? Promise.resolve(null);
      },
      listen(event: string, handler: Listener["handler"]) {
        const id = nextId++;
        calls.push(["listen", event]);
        return new Promise<() => Promise<void>>((resolve) => {
          const go = () => {
            listeners.set(id, { event, handler, id });
            resolve(async () => {
              calls.push(["unlisten", event]);
              listeners.delete(id);
            });
          };
          if (holdSubscriptions) pendingSubs.push(go);
          else go();
        });
      },
    },
  };
  return shell;
}

let shell: ReturnType<typeof fakeShell>;
type ViewModule = typeof import("../../../engine/FormWindowView");

async function loadView(desktop: boolean): Promise<ViewModule> {
  vi.resetModules();
  if (desktop) (window as unknown as { __QUILLORY__?: unknown }).__QUILLORY__ = shell.bridge;
  else delete (window as unknown as { __QUILLORY__?: unknown }).__QUILLORY__;
  return import("../../../engine/FormWindowView");
}

const flush = () => act(async () => {});

const ACCOUNT = "07700900001";

beforeEach(() => {
  shell = fakeShell();
  localStorage.setItem("brix_session_token", "token");
  localStorage.setItem("brix_session_account", ACCOUNT);
});
afterEach(() => {
  delete (window as unknown as { __QUILLORY__?: unknown }).__QUILLORY__;
  localStorage.clear();
});

describe("in the desktop shell", () => {
  test("subscribes, opens with the start-up script, and relays loads and messages in order", async () => {
    const { FormWindowView } = await loadView(true);
    const seen: string[] = [];
    const ref = createRef<FormViewHandle>();
    const props = {
      source: { uri: "http://127.0.0.1:4100/sandbox-access#/eligibility/check-if-eligible" },
      injectedJavaScript: "GATE",
      onLoadStart: (e: { nativeEvent: { url: string } }) => seen.push(`start ${e.nativeEvent.url}`),
      onLoadEnd: (e: { nativeEvent: { url: string } }) => {
        seen.push(`end ${e.nativeEvent.url}`);
        ref.current!.injectJavaScript("LOOK");
      },
      onMessage: (e: { nativeEvent: { data: string } }) => seen.push(`message ${e.nativeEvent.data}`),
    };
    const view = render(<FormWindowView {...props} ref={ref} />);
    await flush();
    expect(screen.getByText("The form is open in its own window.")).toBeTruthy();
    expect(shell.calls.slice(0, 3)).toEqual([
      ["listen", "form-load"],
      ["listen", "form-message"],
      ["open_form", { url: props.source.uri, initScript: expect.stringContaining("FormPageBridge"), account: ACCOUNT }],
    ]);

    shell.calls.length = 0;
    shell.emit("form-load", { url: "http://a/1", finished: false });
    shell.emit("form-load", { url: "http://a/1", finished: true });
    shell.emit("form-message", '{"type":"look"}');
    await flush();
    expect(seen).toEqual(["start http://a/1", "end http://a/1", 'message {"type":"look"}']);
    // The view's own script goes before anything the load-end callback injects; a load start injects nothing.
    expect(shell.calls).toEqual([
      ["inject_form", { script: "GATE" }],
      ["inject_form", { script: "LOOK" }],
    ]);

    // Later props are the ones used; an empty script injects nothing.
    shell.calls.length = 0;
    seen.length = 0;
    view.rerender(<FormWindowView {...props} injectedJavaScript="" onLoadEnd={() => seen.push("new end")} ref={ref} />);
    shell.emit("form-load", { url: "http://a/2", finished: true });
    expect(seen).toEqual(["new end"]);
    expect(shell.calls).toEqual([]);

    const handle = ref.current;
    view.rerender(<FormWindowView {...props} ref={ref} />);
    expect(ref.current).toBe(handle);
    handle!.reload();
    await flush();
    expect(shell.calls).toEqual([["inject_form", { script: "location.reload()" }]]);

    view.unmount();
    await flush();
    expect(ref.current).toBeNull();
    expect(shell.calls.slice(1).map((c) => c[0])).toEqual(["close_form", "unlisten", "unlisten"]);
    expect(shell.listeners.size).toBe(0);
  });

  test("scripts asked for before the shell has opened the window wait for it, in order, and are not taken for a closed window", async () => {
    const { FormWindowView } = await loadView(true);
    let open!: () => void;
    shell.answer("open_form", () => new Promise((resolve) => (open = () => resolve(null))));
    const closed = vi.fn();
    const ref = createRef<FormViewHandle>();
    render(<FormWindowView source={{ uri: "http://127.0.0.1:4100/start" }} onWindowClosed={closed} ref={ref} />);
    await flush();
    ref.current!.injectJavaScript("FIRST");
    const checked = ref.current!.check!();
    ref.current!.injectJavaScript("SECOND");
    await flush();
    expect(shell.calls.filter(([cmd]) => cmd === "inject_form")).toEqual([]);

    open();
    await checked;
    await flush();
    expect(shell.calls.filter(([cmd]) => cmd === "inject_form")).toEqual([
      ["inject_form", { script: "FIRST" }],
      ["inject_form", { script: "true;" }],
      ["inject_form", { script: "SECOND" }],
    ]);
    expect(closed).not.toHaveBeenCalled();
  });

  test("an unmount before the subscriptions are confirmed still ends them, and two mounts give open, close, open", async () => {
    const { FormWindowView } = await loadView(true);
    shell.hold();
    const first = render(<FormWindowView source={{ uri: "http://f/1" }} />);
    await flush();
    first.unmount();
    shell.release();
    await flush();
    expect(shell.listeners.size).toBe(0);
    render(<FormWindowView source={{ uri: "http://f/2" }} />);
    await flush();
    const commands = shell.calls.map((c) => c[0]).filter((c) => c.endsWith("_form"));
    expect(commands).toEqual(["open_form", "close_form", "open_form"]);
  });

  test("the window opens for the signed-in account only; a view left before the account is known opens nothing", async () => {
    const { FormWindowView } = await loadView(true);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.clear();
    render(<FormWindowView source={{ uri: "http://f/1" }} />);
    await flush();
    expect(screen.getByText("The form window couldn’t be opened: Sign in first")).toBeTruthy();
    expect(shell.calls.filter(([cmd]) => cmd === "open_form")).toEqual([]);

    // Signed in, but the account not learned yet: the back end is asked, and the view is left meanwhile.
    localStorage.setItem("brix_session_token", "token");
    let answer!: (r: Response) => void;
    const fetchSpy = vi.spyOn(globalThis, "fetch").mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const left = render(<FormWindowView source={{ uri: "http://f/2" }} />);
    await flush();
    left.unmount();
    answer(new Response(JSON.stringify({ firstName: "A", lastName: "B", phone: ACCOUNT, address: {}, leadRef: null }), { status: 200 }));
    await flush();
    expect(fetchSpy).toHaveBeenCalled();
    expect(shell.calls.filter(([cmd]) => cmd.endsWith("_form")).map(([cmd]) => cmd)).toEqual(["close_form"]);
  });

  test("rejected commands go to the console; a failed opening says so in place of the usual line", async () => {
    const { FormWindowView } = await loadView(true);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.answer("open_form", () => Promise.reject("form window already open"));
    shell.answer("inject_form", () => Promise.reject("the form window is closed"));
    const ref = createRef<FormViewHandle>();
    let closedSeen = 0;
    render(<FormWindowView source={{ uri: "http://f/1" }} ref={ref} onWindowClosed={() => closedSeen++} />);
    await flush();
    expect(screen.getByText("The form window couldn’t be opened: form window already open")).toBeTruthy();
    ref.current!.injectJavaScript("true;");
    await flush();
    expect(errors.mock.calls.map((c) => String(c[0]))).toEqual([
      expect.stringContaining("form window already open"),
      expect.stringContaining("the form window is closed"),
    ]);
    expect(closedSeen).toBe(1);
  });

  test("only a script refused because the window is closed, by a handle call or at a load, is reported as a closed window", async () => {
    const { FormWindowView } = await loadView(true);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const ref = createRef<FormViewHandle>();
    let closedSeen = 0;
    render(<FormWindowView source={{ uri: "http://f/1" }} injectedJavaScript="/*start*/" ref={ref} onWindowClosed={() => closedSeen++} />);
    await flush();
    const cases: Array<[string, () => void, unknown, number]> = [
      ["script, other failure", () => ref.current!.injectJavaScript("x"), "the script could not be run", 0],
      ["script, error object", () => ref.current!.injectJavaScript("x"), new Error("the form window is closed"), 1],
      ["reload", () => ref.current!.reload(), "the form window is closed", 1],
      ["check", () => void ref.current!.check!(), "the form window is closed", 1],
      ["start-up script at a finished load", () => shell.emit("form-load", { url: "http://f/2", finished: true }), "the form window is closed", 1],
      ["a similar text", () => ref.current!.injectJavaScript("x"), "the form window is closed?", 0],
    ];
    for (const [name, act_, refusal, expected] of cases) {
      closedSeen = 0;
      shell.answer("inject_form", () => Promise.reject(refusal));
      act_();
      await flush();
      expect(closedSeen, name).toBe(expected);
    }
  });

  test("a script for one document goes with it, and the shell's answer that the page changed is told to the run, not logged", async () => {
    const { FormWindowView } = await loadView(true);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const ref = createRef<FormViewHandle>();
    let changedSeen = 0;
    let closedSeen = 0;
    render(<FormWindowView source={{ uri: "http://f/1" }} ref={ref} onPageChanged={() => changedSeen++} onWindowClosed={() => closedSeen++} />);
    await flush();
    const document = "d".repeat(32);
    const cases: Array<[string, string | undefined, unknown, number, number]> = [
      ["for its document, run", document, null, 0, 0],
      ["for its document, the page changed", document, "the form window's page changed", 1, 0],
      ["for its document, the window closed", document, "the form window is closed", 0, 1],
      ["for any page, an answer of that text", undefined, "the form window's page changed", 0, 0],
    ];
    for (const [name, doc, answer, changed, closed] of cases) {
      [changedSeen, closedSeen] = [0, 0];
      shell.calls.length = 0;
      errors.mockClear();
      shell.answer("inject_form", () => (answer === null ? Promise.resolve(null) : Promise.reject(answer)));
      ref.current!.injectJavaScript("act()", doc);
      await flush();
      expect(shell.calls, name).toEqual([["inject_form", doc === undefined ? { script: "act()" } : { script: "act()", document }]]);
      expect([changedSeen, closedSeen], name).toEqual([changed, closed]);
      expect(errors.mock.calls.length, name).toBe(changed === 1 || answer === null ? 0 : 1);
    }
  });
});

test("outside the desktop shell the view opens nothing, says where the form opens, and its handle does nothing", async () => {
  const { FormWindowView } = await loadView(false);
  const ref = createRef<FormViewHandle>();
  const view = render(<FormWindowView source={{ uri: "http://f/1" }} injectedJavaScript="x" ref={ref} />);
  await flush();
  expect(screen.getByText("Your form opens in the Quillory desktop app or on your phone.")).toBeTruthy();
  expect(() => {
    ref.current!.injectJavaScript("x");
    ref.current!.reload();
  }).not.toThrow();
  view.unmount();
  expect(shell.calls).toEqual([]);
});
