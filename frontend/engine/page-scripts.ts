// The scripts the engine runs in the form window's pages. Each in-page routine below is ordinary,
// type-checked code that touches nothing outside itself; its source text is wrapped into a call made at
// once, with its data written after the code as JSON, and the text ends with "true;". So a script
// declares no globals, can run any number of times in one page, and its first characters are always
// the same code, never an answer, a page text or a key (the shell's log holds only a script's length).
import type { Action, Look, PageMessage, SummaryRow, TaskRow, Tickbox } from "./types";

declare global {
  interface Window {
    FormPageBridge?: { postMessage(message: string): unknown };
  }
}

/** The path the gate page goes on to when its address names no other. */
export const DEFAULT_START_PATH = "/eligibility/check-if-eligible";
export const GATE_PATH = "/sandbox-access";
/** What the gate script posts as an error when the gate refused the key, or when its request failed. */
export const GATE_REFUSED = "gate-refused";
export const GATE_FAILED = "gate-failed";
export const TIDY_CSS = ".govuk-header, .govuk-phase-banner, .govuk-footer, .govuk-skip-link { display: none !important; }";

// ------------------------------------------------------------------------------------------------------
// In-page routines. They run in the form page, not here: they may use only their arguments and the
// globals of the shell's script world for the app beside the page (the page's document and the
// built-ins; never anything the page's own scripts defined or replaced).

function lookPage(): void {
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
    };
    const message: PageMessage = { type: "look", look };
    const bridge = window.FormPageBridge;
    if (bridge) bridge.postMessage(JSON.stringify(message));
  };
  if (document.readyState !== "complete") {
    // After a redirect the load can be reported before the new page is drawn: wait for it.
    window.addEventListener("load", () => setTimeout(report, 0), { once: true });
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
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
}

function doActions(actions: Action[]): void {
  const post = (message: PageMessage): void => {
    const bridge = window.FormPageBridge;
    if (bridge) bridge.postMessage(JSON.stringify(message));
  };
  const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
  const qualifies = (el: Element, a: Action): boolean =>
    (!a.visible || (el as HTMLElement).offsetParent != null) &&
    (typeof a.text !== "string" || (el.textContent || "").toLowerCase().indexOf(a.text.toLowerCase()) >= 0);
  const firstMatch = (a: Action): Element | null => {
    const all = document.querySelectorAll(a.selector);
    for (let i = 0; i < all.length; i++) if (qualifies(all[i], a)) return all[i];
    return null;
  };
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
      throw new Error(a.missing || "Nothing on the page matches " + a.selector + (typeof a.text === "string" ? ' "' + a.text + '"' : ""));
    }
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
      for (const a of actions) await carryOut(a);
    } catch (e) {
      post({ type: "error", message: e instanceof Error ? e.message : String(e) });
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

/** Reads the current page and posts a look. */
export const LOOK: string = scriptOf(lookPage);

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

/** The script that carries out an action list in the page and posts an error if a step cannot be done. */
export function doScript(actions: readonly Action[]): string {
  return scriptOf(doActions, actions);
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
