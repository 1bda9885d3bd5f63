/**
 * Shell stand-in: Chromium plays both windows of the desktop shell, so form-window behaviour is tested
 * in a real browser without the native shell.
 *
 *   const shell = await startShellStandIn({ main: "http://127.0.0.1:PORT/form" });
 *   shell.main            the page standing in for the window `main` (the app's page)
 *   shell.form            the page standing in for the window `form` while it is open, else null
 *   shell.calls           every command call the pages made, in order: { from: "main" | "form", cmd, args }
 *   shell.messages        every "form-message" payload sent to `main`, in order
 *   shell.loads           every "form-load" payload sent to `main`, in order
 *   shell.invoke(cmd, a)  makes a command call as the window `main` would (open_form, inject_form, close_form)
 *   shell.waitForMessage(pred?, timeoutMs?)   the first recorded message that passes `pred`
 *   shell.waitForLoad(pred, timeoutMs?)       the first recorded finished load whose address passes `pred`
 *   shell.forget()        empties `calls`, `messages` and `loads` (before a step whose records you check)
 *   shell.close()         closes the browser and removes its profile, whatever state it is in
 *
 * What it does as the shell does:
 * - Every page of `main` and `form` gets `window.__QUILLORY__` ({ invoke, listen, unlisten, documentId }) in
 *   its top frame only, never in frames. Listener handlers receive { event, id, payload }; `documentId`
 *   is a token made for the document, never the same for two.
 * - `open_form` { url, initScript, account }: closes any open form page, opens a new one on `url`, and runs
 *   `initScript` at the start of every page of it, in the top frame only. A relative address is refused
 *   with "relative URL without a base"; a missing or empty `account` with the shell's argument refusal.
 *   The form's cookies belong to the account: when the account differs from the one loaded, the loaded
 *   account's cookies are kept for it and the browser's jar is given the new account's own.
 * - `forget_form_session` { account }: closes the form page and drops the account's cookies (emptying
 *   the jar when its session is the one loaded).
 * - `inject_form` { script, document? }: runs the script in the form page's top frame; "the form window is
 *   closed" when there is none. With `document`, it runs only when the page's `documentId` is that token
 *   and its origin is one of `messageOrigins`, and answers once that is checked; otherwise nothing runs and
 *   it answers "the form window's page changed". `close_form`: closes the form page.
 * - "form-load" to `main`: { url, finished: false } when a top-frame navigation request of the form page
 *   starts (the requested address), { url, finished: true, status } when its load ends, `status` being
 *   the HTTP status of the page's own response; when the navigation request fails, { url, finished: true,
 *   error } with the reason in the shell's words, once the page shown before is back: the shell keeps it,
 *   where the browser shows an error page of its own, which the stand-in leaves again for it unreported.
 * - `page_message` { message } from the form page: emitted to `main` as "form-message", but only when it
 *   comes from the form page's top frame on one of `messageOrigins` (by default the origin of the address
 *   the form window was opened on); from anywhere else it is refused with "Command page_message not
 *   allowed by ACL". The form page may call no other command. A message whose JSON text of { message } is
 *   over 262,144 bytes (`limits.pageMessage`) is refused as the shell refuses it ("bridge message refused: at
 *   least … bytes, …").
 */
import type { Frame, Page } from "playwright-core";
import { launch, type Browser } from "./harness";

export interface ShellCall {
  from: "main" | "form";
  cmd: string;
  args: Record<string, unknown>;
}

export interface FormLoad {
  url: string;
  finished: boolean;
  status?: number;
  error?: string;
}

/** The shell's words for why a load failed, by the browser's error. */
function failureText(errorText: string): string {
  if (/CONNECTION_REFUSED/.test(errorText)) return "nothing answered at its address";
  if (/CONNECTION_(RESET|CLOSED|ABORTED)|EMPTY_RESPONSE/.test(errorText)) return "the connection was cut off before it answered";
  if (/TIMED_OUT/.test(errorText)) return "it took too long to answer";
  return "the connection failed";
}

export interface ShellStandInOptions {
  /** The address the window `main` opens on; about:blank when not given. */
  main?: string;
  /** Origins whose form pages may post page messages; by default the origin `open_form` was given. */
  messageOrigins?: string[];
}

export interface ShellStandIn {
  browser: Browser;
  main: Page;
  form: Page | null;
  calls: ShellCall[];
  messages: string[];
  loads: FormLoad[];
  /** The shell's limits as the stand-in applies them; a test may lower one for a while. */
  limits: { pageMessage: number };
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  forget(): void;
  waitForMessage(pred?: (m: string) => boolean, timeoutMs?: number): Promise<string>;
  waitForLoad(pred: (url: string) => boolean, timeoutMs?: number): Promise<FormLoad>;
  close(): Promise<void>;
}

// The page side of the stand-in's bridge, installed in the top frame of every page of both windows.
function installBridge(bindingName: string): void {
  if (window !== window.top || (window as unknown as Record<string, unknown>).__QUILLORY__) return;
  const w = window as unknown as Record<string, (cmd: string, args: unknown) => Promise<unknown>>;
  const call = w[bindingName];
  const listeners = new Map<number, { event: string; handler: (e: unknown) => void }>();
  let nextId = 1;
  const documentId = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
  const invoke = (cmd: string, args?: unknown): Promise<unknown> => {
    let plain: unknown;
    try {
      plain = JSON.parse(JSON.stringify(args === undefined ? {} : args));
    } catch (e) {
      return Promise.reject(String(e));
    }
    return call(String(cmd), plain).then((reply) => {
      const answer = reply as { ok: boolean; value?: unknown; error?: string };
      if (answer.ok) return answer.value === undefined ? null : answer.value;
      throw answer.error;
    });
  };
  const unlisten = (_event: string, id: number): Promise<void> => {
    listeners.delete(id);
    return Promise.resolve();
  };
  const listen = (event: string, handler: (e: unknown) => void) => {
    const id = nextId++;
    listeners.set(id, { event: String(event), handler });
    return Promise.resolve(() => unlisten(event, id));
  };
  const dispatch = (event: string, payload: unknown) => {
    listeners.forEach((entry, id) => {
      if (entry.event !== event) return;
      try {
        entry.handler({ event, id, payload });
      } catch (e) {
        setTimeout(() => {
          throw e;
        });
      }
    });
  };
  Object.defineProperty(window, "__QUILLORY__", {
    value: Object.freeze({ invoke, listen, unlisten, __dispatch: dispatch, documentId }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}

function topFrameOnly(script: string): string {
  return `if (window === window.top) {\n${script}\n}`;
}

const BINDING = "__quilloryShellStandIn";
/** The shell's limit on the JSON text of a page message's arguments, in bytes. */
const PAGE_MESSAGE_LIMIT = 256 * 1024;

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "";
  }
}

export async function startShellStandIn(options: ShellStandInOptions = {}): Promise<ShellStandIn> {
  const browser = await launch();
  try {
    return await setUp(browser, options);
  } catch (e) {
    await browser.close();
    throw e;
  }
}

async function setUp(browser: Browser, options: ShellStandInOptions): Promise<ShellStandIn> {
  const main = browser.page;
  const calls: ShellCall[] = [];
  const messages: string[] = [];
  const loads: FormLoad[] = [];
  const wake = new Set<() => void>();
  const notify = () => wake.forEach((w) => w());
  let messageOrigins: string[] = options.messageOrigins ?? [];
  let closed = false;

  const emit = async (event: string, payload: unknown) => {
    if (event === "form-message") messages.push(payload as string);
    if (event === "form-load") loads.push(payload as FormLoad);
    notify();
    await main.evaluate(([e, p]) => (window as unknown as { __QUILLORY__?: { __dispatch(e: string, p: unknown): void } }).__QUILLORY__?.__dispatch(e, p), [event, payload] as const).catch(() => undefined);
  };

  const stand: ShellStandIn = {
    browser,
    main,
    form: null,
    calls,
    messages,
    loads,
    limits: { pageMessage: PAGE_MESSAGE_LIMIT },
    invoke: (cmd, args = {}) => run("main", cmd, args),
    forget() {
      calls.length = 0;
      messages.length = 0;
      loads.length = 0;
    },
    waitForMessage: (pred = () => true, timeoutMs = 30_000) => waitFor(() => messages.find(pred), `a page message`, timeoutMs),
    waitForLoad: (pred, timeoutMs = 30_000) => waitFor(() => loads.find((l) => l.finished && pred(l.url)), "a form load", timeoutMs),
    async close() {
      if (closed) return;
      closed = true;
      await browser.close();
    },
  };

  function waitFor<T>(find: () => T | undefined, what: string, timeoutMs: number): Promise<T> {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = find();
        if (found === undefined) return;
        clearTimeout(timer);
        wake.delete(check);
        resolve(found);
      };
      const timer = setTimeout(() => {
        wake.delete(check);
        reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`));
      }, timeoutMs);
      wake.add(check);
      check();
    });
  }

  // The form's cookies per account, as the shell keeps them; `loaded` is the account whose are in the jar.
  type Cookies = Awaited<ReturnType<Browser["context"]["cookies"]>>;
  const kept = new Map<string, Cookies>();
  let loaded: string | null = null;
  const accountOf = (cmd: string, args: Record<string, unknown>): string => {
    if (typeof args.account !== "string" || args.account === "") throw `invalid args \`account\` for command \`${cmd}\``;
    return args.account;
  };

  async function useSession(account: string): Promise<void> {
    if (loaded === account) return;
    const previous = await browser.context.cookies();
    if (loaded !== null) kept.set(loaded, previous);
    await browser.context.clearCookies();
    await browser.context.addCookies(kept.get(account) ?? []);
    kept.delete(account);
    loaded = account;
  }

  async function forgetSession(account: string): Promise<void> {
    await closeForm();
    kept.delete(account);
    if (loaded !== account) return;
    await browser.context.clearCookies();
    loaded = null;
  }

  async function openForm(url: string, initScript: string, account: string): Promise<void> {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw "relative URL without a base";
    }
    if (stand.form) await closeForm();
    await useSession(account);
    if (!options.messageOrigins) messageOrigins = [parsed.origin];
    const form = await browser.context.newPage();
    stand.form = form;
    await form.exposeBinding(BINDING, async ({ frame }: { frame: Frame }, cmd: string, args: Record<string, unknown>) => answer(() => run("form", cmd, args, frame)));
    await form.addInitScript({ content: `(${installBridge.toString()})(${JSON.stringify(BINDING)});` });
    if (initScript) await form.addInitScript({ content: topFrameOnly(initScript) });
    const topNavigation = (req: import("playwright-core").Request) => req.isNavigationRequest() && req.frame() === form.mainFrame();
    let status: number | undefined;
    // A navigation that failed, reported once the page shown before it is back.
    let failed: FormLoad | null = null;
    form.on("request", (req) => {
      if (!failed && topNavigation(req) && !req.redirectedFrom()) void emit("form-load", { url: req.url(), finished: false });
    });
    form.on("response", (res) => {
      if (topNavigation(res.request())) status = res.status();
    });
    form.on("requestfailed", (req) => {
      const errorText = req.failure()?.errorText ?? "";
      // A navigation given up for another (the page moved on) is no failure of the service.
      if (!topNavigation(req) || /ERR_ABORTED/.test(errorText)) return;
      failed = { url: req.url(), finished: true, error: failureText(errorText) };
    });
    form.on("load", () => {
      if (failed === null) {
        void emit("form-load", { url: form.url(), finished: true, ...(status === undefined ? {} : { status }) });
      } else if (form.url().startsWith("chrome-error:")) {
        void form.goBack().then(
          () => {
            const report = failed;
            failed = null;
            if (report) void emit("form-load", report);
          },
          () => undefined,
        );
      }
    });
    form.on("close", () => {
      if (stand.form === form) stand.form = null;
    });
    // The window opens and answers at once; its loads are reported as events.
    void form.goto(parsed.href).catch(() => undefined);
  }

  // A script for one document: checked and started in one evaluation, as the shell does it.
  async function runInDocument(form: Page, script: string, document: string): Promise<null> {
    const frame = form.mainFrame();
    let started = false;
    if (messageOrigins.includes(originOf(frame.url()))) {
      const guarded = `(() => { const bridge = window.__QUILLORY__; if (!bridge || bridge.documentId !== ${JSON.stringify(document)}) return false;\n${script}\nreturn true; })()`;
      started = (await frame.evaluate(guarded).catch(() => false)) === true;
    }
    if (!started) throw "the form window's page changed";
    return null;
  }

  async function closeForm(): Promise<void> {
    const form = stand.form;
    stand.form = null;
    if (form) await form.close().catch(() => undefined);
  }

  async function run(from: "main" | "form", cmd: string, args: Record<string, unknown>, frame?: Frame): Promise<unknown> {
    calls.push({ from, cmd, args });
    if (from === "form") {
      const form = stand.form;
      const origin = frame ? new URL(frame.url()).origin : "";
      if (cmd !== "page_message" || !form || frame !== form.mainFrame() || !messageOrigins.includes(origin)) throw `Command ${cmd} not allowed by ACL`;
      const bytes = Buffer.byteLength(JSON.stringify(args));
      const limit = stand.limits.pageMessage;
      if (bytes > limit) throw `bridge message refused: at least ${bytes} bytes, more than command \`page_message\` takes (${limit} bytes)`;
      await emit("form-message", String(args.message));
      return null;
    }
    switch (cmd) {
      case "open_form":
        await openForm(String(args.url), String(args.initScript ?? ""), accountOf(cmd, args));
        return null;
      case "forget_form_session":
        await forgetSession(accountOf(cmd, args));
        return null;
      case "close_form":
        await closeForm();
        return null;
      case "inject_form": {
        const form = stand.form;
        if (!form) throw "the form window is closed";
        if (args.document !== undefined) return runInDocument(form, String(args.script), String(args.document));
        // Handed over, not awaited: the shell answers before the script has run.
        void form.mainFrame().evaluate(String(args.script)).catch(() => undefined);
        return null;
      }
      default:
        throw `Command ${cmd} not found`;
    }
  }

  await main.exposeBinding(BINDING, async ({ frame }: { frame: Frame }, cmd: string, args: Record<string, unknown>) =>
    answer(() => {
      if (frame !== main.mainFrame()) throw `Command ${cmd} not allowed by ACL`;
      return run("main", cmd, args);
    }),
  );
  await main.addInitScript({ content: `(${installBridge.toString()})(${JSON.stringify(BINDING)});` });
  if (options.main) await main.goto(options.main);
  return stand;
}

async function answer(work: () => Promise<unknown>): Promise<{ ok: boolean; value?: unknown; error?: string }> {
  try {
    return { ok: true, value: await work() };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}
