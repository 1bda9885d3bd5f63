// The scripts the engine runs in the form window's pages. Each in-page routine below is ordinary,
// type-checked code that touches nothing outside itself; its source text is wrapped into a call made at
// once, with its data written after the code as JSON, and the text ends with "true;". So a script
// declares no globals, can run any number of times in one page, and its first characters are always
// the same code, never an answer, a page text or a key (the shell's log holds only a script's length).
import type { Action, Look, LookHandle, PageMessage, SummaryRow, TaskRow, Tickbox } from "./types";

declare global {
  interface Window {
    FormPageBridge?: FormPageBridge;
  }
}

/**
 * The page's document as the app's scripts read it: members taken from the prototypes when the app's
 * script world of the page started, so that an element the page names after one of them (an image named
 * "querySelectorAll" or "title") stands in for none.
 */
export interface PageDocument {
  querySelector<E extends Element = Element>(selectors: string): E | null;
  querySelectorAll<E extends Element = Element>(selectors: string): NodeListOf<E>;
  readonly title: string;
  readonly readyState: DocumentReadyState;
  readonly head: HTMLHeadElement | null;
  createElement<K extends keyof HTMLElementTagNameMap>(tag: K): HTMLElementTagNameMap[K];
}

/** What the start-up script gives the app's scripts in every page of the form window, in their own world. */
export interface FormPageBridge {
  /** Posts a text to the front end; the shell's answer, which refuses a text over its limit. */
  postMessage(message: string): unknown;
  /** The token the shell's bridge made for this document; never the same for two documents. */
  readonly documentId: string;
  readonly document: PageDocument;
  /** Runs `then` once the page's load has ended. */
  onLoad(then: () => void): void;
  /** True when the element matches the selector (which must parse). */
  matches(element: Element, selector: string): boolean;
  /** The address a form posts to, as the browser resolves it. */
  formAction(form: HTMLFormElement): string;
  /** Keeps the elements a look saw, each with what it was then; the number the look keeps them under. */
  keep(elements: readonly Element[]): number;
  /** The elements the look of that number saw, in page order; null when this page has no such look. */
  seen(look: number): readonly Element[] | null;
  /** The element is still in the page and what it was when the look saw it: tag, type, name, id, value of a box, link, form. */
  unchanged(look: number, element: Element): boolean;
}

/** The path the gate page goes on to when its address names no other. */
export const DEFAULT_START_PATH = "/eligibility/check-if-eligible";
export const GATE_PATH = "/sandbox-access";
/** What the gate script posts as an error when the gate refused the key, or when its request failed. */
export const GATE_REFUSED = "gate-refused";
export const GATE_FAILED = "gate-failed";
export const TIDY_CSS = ".govuk-header, .govuk-phase-banner, .govuk-footer, .govuk-skip-link { display: none !important; }";
/**
 * The most bytes the shell takes in one page message's call (the JSON text of {message}): its limit on
 * `page_message`. A look that would be longer is not sent: its script says so in a short message.
 */
export const MAX_PAGE_MESSAGE_BYTES = 256 * 1024;
/** The reason an "unsent" message gives for a look longer than the shell takes. */
export const LOOK_TOO_LONG = "too-long";
/** How many of a page's latest looks keep the elements they saw. */
export const LOOKS_KEPT = 4;

// ------------------------------------------------------------------------------------------------------
// In-page routines. They run in the form page, not here: they may use only their arguments and the
// globals of the shell's script world for the app beside the page (the page's document and the
// built-ins; never anything the page's own scripts defined or replaced).

function startPage(looksKept: number): void {
  // Built-ins from the prototypes, taken as the app's world of this page starts, called on their
  // object: nothing of the page (an element named after one of them) stands in for them.
  const call = Function.prototype.call;
  const bind = Function.prototype.bind;
  const find = (proto: object, name: string): PropertyDescriptor => {
    for (let at: object | null = proto; at; at = Object.getPrototypeOf(at)) {
      const found = Object.getOwnPropertyDescriptor(at, name);
      if (found) return found;
    }
    throw new Error(`no built-in ${name}`);
  };
  // f(self, ...args) calls the built-in on `self`.
  const method = (proto: object, name: string) => bind.call(call, find(proto, name).value) as (self: unknown, ...args: unknown[]) => unknown;
  const getter = (proto: object, name: string) => bind.call(call, find(proto, name).get!) as (self: unknown) => unknown;
  const docQuery = method(Document.prototype, "querySelector");
  const docQueryAll = method(Document.prototype, "querySelectorAll");
  const docTitle = getter(Document.prototype, "title");
  const docReadyState = getter(Document.prototype, "readyState");
  const docHead = getter(Document.prototype, "head");
  const docCreate = method(Document.prototype, "createElement");
  const listen = method(EventTarget.prototype, "addEventListener");
  const matches = method(Element.prototype, "matches");
  const closest = method(Element.prototype, "closest");
  const attribute = method(Element.prototype, "getAttribute");
  const tagName = getter(Element.prototype, "tagName");
  const connected = getter(Node.prototype, "isConnected");
  const formAction = getter(HTMLFormElement.prototype, "action");
  const doc = document;
  const shell = window.__QUILLORY__;

  const pageDocument: PageDocument = Object.freeze({
    querySelector: <E extends Element>(selectors: string) => docQuery(doc, selectors) as E | null,
    querySelectorAll: <E extends Element>(selectors: string) => docQueryAll(doc, selectors) as NodeListOf<E>,
    get title() {
      return docTitle(doc) as string;
    },
    get readyState() {
      return docReadyState(doc) as DocumentReadyState;
    },
    get head() {
      return docHead(doc) as HTMLHeadElement | null;
    },
    createElement: <K extends keyof HTMLElementTagNameMap>(tag: K) => docCreate(doc, tag) as HTMLElementTagNameMap[K],
  });

  // What an element was when a look saw it: what a selector of the engine's reads of it, and the
  // form it belongs to and the main element it stands in.
  interface Kept {
    what: string;
    form: unknown;
    main: unknown;
  }
  const describe = (element: Element): Kept => {
    const tag = tagName(element) as string;
    const read = (name: string) => attribute(element, name) as string | null;
    const type = read("type");
    const box = tag === "INPUT" && /^(radio|checkbox)$/i.test(type || "");
    return {
      what: JSON.stringify([tag, type, read("name"), read("id"), box ? read("value") : null, tag === "A" ? read("href") : null]),
      form: "form" in element ? (element as HTMLInputElement).form : null,
      main: closest(element, "main"),
    };
  };
  const looks = new Map<number, { elements: Element[]; kept: Map<Element, Kept> }>();
  let last = 0;

  const bridge: FormPageBridge = {
    postMessage: (message: string) => (shell || window.__QUILLORY__!).invoke("page_message", { message }),
    documentId: shell && typeof shell.documentId === "string" ? shell.documentId : "",
    document: pageDocument,
    onLoad: (then) => listen(window, "load", then, { once: true }),
    matches: (element, selector) => matches(element, selector) as boolean,
    formAction: (form) => formAction(form) as string,
    keep(elements) {
      last += 1;
      const kept = new Map<Element, Kept>();
      for (const element of elements) kept.set(element, describe(element));
      looks.set(last, { elements: [...elements], kept });
      for (const look of looks.keys()) if (looks.size > looksKept) looks.delete(look);
      return last;
    },
    seen: (look) => looks.get(look)?.elements ?? null,
    unchanged(look, element) {
      const was = looks.get(look)?.kept.get(element);
      if (!was || !connected(element)) return false;
      const now = describe(element);
      return now.what === was.what && now.form === was.form && now.main === was.main;
    },
  };
  window.FormPageBridge = Object.freeze(bridge);
}

function lookPage(limit: number, tooLong: string): void {
  const bridge = window.FormPageBridge;
  if (!bridge) return;
  // The page's document through built-ins of the app's own world (see PageDocument).
  const document = bridge.document;
  const squash = (s: string | null | undefined): string => (s || "").replace(/\s+/g, " ").trim();
  const rendered = (el: Element): string => (el as HTMLElement).innerText || "";
  // What the read-back reads: each summary row's key and value as written (only trimmed, so a name or
  // a text is compared exactly) with its action links, and what each named control of the page's
  // forms holds (a checked radio's value, the ticked boxes' values, a select's chosen value).
  const readSummaryRows = (): SummaryRow[] =>
    Array.from(document.querySelectorAll("main .govuk-summary-list__row")).map((row) => {
      const key = row.querySelector(".govuk-summary-list__key");
      const value = row.querySelector(".govuk-summary-list__value");
      const actions = Array.from(row.querySelectorAll(".govuk-summary-list__actions a")).map((a) => ({
        text: squash(a.textContent),
        href: a.getAttribute("href") || "",
      }));
      return { key: ((key && key.textContent) || "").trim(), value: ((value && value.textContent) || "").trim(), actions };
    });
  const readControls = (): Record<string, string | string[]> => {
    const controls: Record<string, string | string[]> = Object.create(null);
    document.querySelectorAll<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>("main form [name]").forEach((el) => {
      const name = el.getAttribute("name") || "";
      const tag = el.tagName.toLowerCase();
      const type = tag === "input" ? (el.getAttribute("type") || "text").toLowerCase() : tag;
      if (["hidden", "file", "submit", "button", "image", "reset", "password"].indexOf(type) >= 0 || tag === "button") return;
      if (type === "checkbox") {
        const ticked = Array.isArray(controls[name]) ? (controls[name] as string[]) : [];
        if ((el as HTMLInputElement).checked) ticked.push(el.value);
        controls[name] = ticked;
      } else if (type === "radio") {
        if ((el as HTMLInputElement).checked) controls[name] = el.value;
        else if (!(name in controls)) controls[name] = "";
      } else {
        controls[name] = el.value;
      }
    });
    return controls;
  };
  const post = (message: PageMessage): void => {
    const text = JSON.stringify(message);
    // The shell refuses a call whose JSON text is over its limit: such a look is not sent, and the run
    // hears why. A refusal of the shell's own is passed on the same way.
    if (new TextEncoder().encode(JSON.stringify({ message: text })).length > limit) {
      bridge.postMessage(JSON.stringify({ type: "unsent", reason: tooLong }));
      return;
    }
    Promise.resolve(bridge.postMessage(text)).then(undefined, (refusal: unknown) => {
      bridge.postMessage(JSON.stringify({ type: "unsent", reason: String(refusal) }));
    });
  };
  const report = (): void => {
    const summary = document.querySelector(".govuk-error-summary");
    const dropdowns: Record<string, string[]> = Object.create(null);
    document.querySelectorAll<HTMLSelectElement>("main select[name]").forEach((sel) => {
      dropdowns[sel.getAttribute("name") || ""] = Array.from(sel.options).map((o) => (o.textContent || "").trim());
    });
    const taskRows: TaskRow[] = Array.from(document.querySelectorAll("main li.govuk-task-list__item")).map((row) => {
      const name = row.querySelector(".govuk-task-list__name-and-hint");
      const link = row.querySelector("a");
      const status = row.querySelector(".govuk-task-list__status");
      return { name: squash(name && name.textContent), href: link ? link.getAttribute("href") : null, status: squash(status && status.textContent) };
    });
    const tickboxes: Tickbox[] = Array.from(document.querySelectorAll<HTMLInputElement>('main input[type="checkbox"]')).map((box) => ({
      value: box.value,
      ticked: box.checked,
    }));
    // The elements an action may reach, kept in the app's world under the look's handle; a hidden
    // input is never one of them.
    const actable = Array.from(document.querySelectorAll("input, select, textarea, button, a")).filter(
      (el) => !(el instanceof HTMLInputElement && el.type === "hidden"),
    );
    const handle: LookHandle = { document: bridge.documentId, look: bridge.keep(actable) };
    const look: Look = {
      url: location.href,
      title: document.title,
      error: summary ? squash(rendered(summary)) : null,
      taskRows,
      summaryListNames: Array.from(document.querySelectorAll("main dl dt")).map((dt) => rendered(dt).trim()),
      // Bullet entries are read as written, only trimmed: a file's name there is compared exactly, and
      // the rendered text would fold runs of spaces together.
      bulletListNames: Array.from(document.querySelectorAll("main ul.govuk-list li")).map((li) => (li.textContent || "").trim()),
      dropdowns,
      tickboxes,
      summaryRows: readSummaryRows(),
      controls: readControls(),
      handle,
    };
    post({ type: "look", look });
  };
  if (document.readyState !== "complete") {
    // After a redirect the load can be reported before the new page is drawn: wait for it.
    bridge.onLoad(() => setTimeout(report, 0));
  } else {
    report();
  }
}

function gatePage(origin: string, gatePath: string, defaultPath: string, key: string, refused: string, failed: string): void {
  // Only the target's own gate page ever receives the key.
  if (location.origin !== origin || location.pathname !== gatePath) return;
  const wanted = location.hash.replace(/^#/, "");
  // The next address must be a path on this origin: "/" then anything but a second slash or a backslash.
  let next = /^\/[^/\\]/.test(wanted) ? wanted : defaultPath;
  try {
    if (new URL(next, location.href).origin !== location.origin) next = defaultPath;
  } catch {
    next = defaultPath;
  }
  let body: string;
  try {
    body = "key=" + encodeURIComponent(key);
  } catch {
    return;
  }
  // A gate that answers with a failure, or a request that cannot be sent, leaves the window on the
  // gate page; the run hears of it, since the form never opens.
  const report = (message: string): void => {
    const bridge = window.FormPageBridge;
    if (bridge) bridge.postMessage(JSON.stringify({ type: "error", message }));
  };
  fetch(gatePath, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body,
    credentials: "same-origin",
  }).then(
    (answer) => (answer.ok ? location.replace(next) : report(answer.status === 403 ? refused : failed)),
    () => report(failed),
  );
}

function tidyPage(css: string): void {
  const bridge = window.FormPageBridge;
  if (!bridge) return;
  const document = bridge.document;
  const style = document.createElement("style");
  style.textContent = css;
  document.head?.appendChild(style);
}

function doActions(actions: Action[], handle: LookHandle | null, origin: string): void {
  const bridge = window.FormPageBridge;
  if (!bridge) return;
  const document = bridge.document;
  const post = (message: PageMessage): void => {
    bridge.postMessage(JSON.stringify(message));
  };
  // The page is not what the look saw: the run reads it again instead of acting on it.
  class Changed extends Error {}
  const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
  // An action reaches only an element its look saw, in the document the look saw; it is kept in the
  // app's world (the page's own scripts cannot reach it), never found again by a selector alone.
  const look = handle && handle.document !== "" && handle.document === bridge.documentId ? handle.look : null;
  const seen = look === null ? null : bridge.seen(look);
  const shown = (el: Element): boolean => el.getClientRects().length > 0 && !/^(hidden|collapse)$/.test(getComputedStyle(el).visibility);
  // A file input that the design system's upload component hides behind its own button, which is shown.
  const behindItsButton = (el: Element): boolean => {
    if (!(el instanceof HTMLInputElement) || el.type !== "file") return false;
    const root = el.closest('[data-module="govuk-file-upload"]');
    return root !== null && Array.from(root.querySelectorAll("button")).some(shown);
  };
  const qualifies = (el: Element, a: Action): boolean =>
    !(el instanceof HTMLInputElement && el.type === "hidden") &&
    (shown(el) || (a.do === "upload" && behindItsButton(el))) &&
    (typeof a.text !== "string" || (el.textContent || "").toLowerCase().indexOf(a.text.toLowerCase()) >= 0);
  const firstMatch = (a: Action): Element | null => {
    for (const el of seen!) if (el.isConnected && bridge.matches(el, a.selector) && qualifies(el, a)) return el;
    return null;
  };
  const sameOrigin = (url: string): boolean => {
    try {
      return new URL(url).origin === origin;
    } catch {
      return false;
    }
  };
  // Where a form's fields go: a field must be in a form that posts to the form's own origin, and a
  // button that sends a form must send it there.
  const sendsHome = (el: Element): boolean => {
    const control = el as HTMLButtonElement;
    const form = "form" in el ? control.form : null;
    if (el instanceof HTMLInputElement || el instanceof HTMLSelectElement || el instanceof HTMLTextAreaElement) {
      if (form === null || !sameOrigin(bridge.formAction(form))) return false;
    }
    const submits = (el instanceof HTMLButtonElement && el.type === "submit") || (el instanceof HTMLInputElement && /^(submit|image)$/.test(el.type));
    if (!submits || form === null) return true;
    return sameOrigin(el.hasAttribute("formaction") ? control.formAction : bridge.formAction(form));
  };
  const stillSeen = (el: Element): boolean => bridge.unchanged(look!, el) && !bridge.matches(el, ":disabled") && sendsHome(el);
  const announce = (el: Element): void => {
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const carryOut = async (a: Action): Promise<void> => {
    let el: Element | null = null;
    // Up to six tries 250 ms apart: the page can still be drawing when the look came in.
    for (let attempt = 0; attempt < 6 && !el; attempt++) {
      el = firstMatch(a);
      if (!el) await wait(250);
    }
    if (!el) {
      // An element the look did not see would do: the page has changed since.
      const seenSet = new Set(seen);
      if (Array.from(document.querySelectorAll(a.selector)).some((other) => !seenSet.has(other) && qualifies(other, a))) throw new Changed();
      throw new Error(a.missing || "Nothing on the page matches " + a.selector + (typeof a.text === "string" ? ' "' + a.text + '"' : ""));
    }
    // Checked just before it is acted on: nothing of the page runs in between.
    if (!stillSeen(el)) throw new Changed();
    const input = el as HTMLInputElement;
    switch (a.do) {
      case "fill":
        input.value = a.value == null ? "" : String(a.value);
        announce(el);
        break;
      case "choose":
        if (!input.checked) input.click();
        break;
      case "tick":
        if (input.checked !== Boolean(a.ticked)) input.click();
        break;
      case "select": {
        const select = el as HTMLSelectElement;
        const options = Array.from(select.options);
        let chosen: HTMLOptionElement | null = null;
        for (const o of options) {
          if (o.value === a.option || (o.textContent || "").trim() === a.option) {
            chosen = o;
            break;
          }
        }
        if (!chosen) throw new Error('"' + a.option + '" is not an option in ' + a.selector);
        select.value = chosen.value;
        announce(el);
        break;
      }
      case "key":
        el.dispatchEvent(new KeyboardEvent("keydown", { key: a.key, bubbles: true }));
        break;
      case "upload": {
        const raw = atob(a.base64 || "");
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
        const list = new DataTransfer();
        list.items.add(new File([bytes], a.name || "", { type: a.type || "" }));
        input.files = list.files;
        announce(el);
        break;
      }
      case "click":
        (el as HTMLElement).click();
        break;
      default:
        break;
    }
  };
  (async () => {
    try {
      if (seen === null) throw new Changed();
      for (const a of actions) await carryOut(a);
    } catch (e) {
      if (e instanceof Changed) post({ type: "changed" });
      else post({ type: "error", message: e instanceof Error ? e.message : String(e) });
    }
  })();
}

// ------------------------------------------------------------------------------------------------------
// Script texts

/** A call of an in-page routine with its arguments, as one self-contained script text. */
function scriptOf(routine: (...args: never[]) => void, ...args: unknown[]): string {
  const data = args.map((a) => JSON.stringify(a === undefined ? null : a)).join(", ");
  return `(${routine.toString()})(${data});\ntrue;`;
}

/**
 * Run by the shell at the start of every page of the form window, in the app's world there: gives the
 * app's scripts the page's `FormPageBridge` (see FormPageBridge). Fixed text; nothing of the page or
 * the claimant is in it.
 */
export const PAGE_START_SCRIPT: string = scriptOf(startPage, LOOKS_KEPT);

/** Reads the current page and posts a look, or, for a page too large to report at once, says so. */
export const LOOK: string = scriptOf(lookPage, MAX_PAGE_MESSAGE_BYTES, LOOK_TOO_LONG);

/** Hides the service's header, phase banner, footer and skip link. */
export const TIDY_PAGE: string = scriptOf(tidyPage, TIDY_CSS);

/**
 * The gate script for a sandbox target: on that origin's gate page it sends the key to the gate, then
 * replaces the page with the same-origin path after "#". The empty text when there is no key.
 */
export function accessGate(key: string | null | undefined, origin: string): string {
  if (!key) return "";
  return scriptOf(gatePage, origin, GATE_PATH, DEFAULT_START_PATH, key, GATE_REFUSED, GATE_FAILED);
}

/**
 * The script that carries out an action list in the page a look saw, on the elements it saw (`handle`),
 * putting answers only into forms that post to `origin`. It posts an error if a step cannot be done,
 * and "changed" when the page or an element is no longer what the look saw.
 */
export function doScript(actions: readonly Action[], handle: LookHandle | null | undefined, origin: string): string {
  return scriptOf(doActions, actions, handle ?? null, origin);
}

/**
 * A CSS string literal, quotes included, that stands for exactly `value` inside a selector, as in
 * `main input[value=${cssString(v)}]`. Every value taken from answers or page text goes through this,
 * so no quote, backslash or line break in it can end the string and change what the selector matches.
 */
export function cssString(value: string): string {
  let out = '"';
  for (const ch of String(value)) {
    const code = ch.codePointAt(0)!;
    if (code === 0) out += "\uFFFD";
    else if (code < 0x20 || code === 0x7f) out += "\\" + code.toString(16) + " ";
    else if (ch === '"' || ch === "\\") out += "\\" + ch;
    else out += ch;
  }
  return out + '"';
}
