// The front end's half of the form window: thin wrappers over the desktop shell's form-window commands
// and events, and the start-up script that gives every page of the form window its `FormPageBridge`.
import { PAGE_START_SCRIPT } from "./page-scripts";

/** A shell event as the bridge delivers it to a listener. */
export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/**
 * The desktop shell's script bridge object, present on `window` in every page the shell hosts (in the
 * form window, only in the script world where the shell runs the app's scripts, apart from the page's own).
 */
export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** The token the bridge made for its document (32 hexadecimal digits). */
  readonly documentId?: string;
  listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<() => Promise<void>>;
}

/**
 * The "form-load" event's payload: the page's address, false at the start of a load and true at its end.
 * A finished load also says how it ended: `status`, the HTTP status the new page came with, or `error`,
 * why the load failed in plain words (the window then still shows the page it showed before).
 */
export interface FormLoadPayload {
  url: string;
  finished: boolean;
  status?: number;
  error?: string;
}

declare global {
  interface Window {
    __QUILLORY__?: ShellBridge;
  }
}

function shell(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QUILLORY__;
}

const SHELL = shell();

/** True inside the desktop shell; worked out once, when this module is loaded. */
export const DESKTOP_MODE: boolean = SHELL !== undefined;

function bridge(): ShellBridge {
  const b = SHELL;
  if (!b) return { invoke: () => Promise.reject("Not in the Quillory desktop app"), listen: () => Promise.reject("Not in the Quillory desktop app") };
  return b;
}

/**
 * Run by the shell at the start of every page of the form window, in the app's world there: lets the
 * app's scripts post a text to the front end, and read the page with built-ins of their own. Fixed
 * text; nothing of the page or the claimant is in it.
 */
export const FORM_PAGE_INIT_SCRIPT = PAGE_START_SCRIPT;

/**
 * Opens the form window for an account: the shell gives its pages that account's own session (cookies, site
 * storage), never one another account left.
 */
export function openFormWindow(url: string, account: string): Promise<unknown> {
  return bridge().invoke("open_form", { url, initScript: FORM_PAGE_INIT_SCRIPT, account });
}

/** Closes the form window and has the shell forget the account's form session (for a deleted account). */
export function forgetFormSession(account: string): Promise<unknown> {
  return bridge().invoke("forget_form_session", { account });
}

export function closeFormWindow(): Promise<unknown> {
  return bridge().invoke("close_form");
}

/**
 * Runs a script in the form's page; with `document` (a look's handle's), only in that document at an
 * address the shell lets the form window post from, or the promise rejects with PAGE_CHANGED.
 */
export function injectIntoForm(script: string, document?: string): Promise<unknown> {
  return bridge().invoke("inject_form", document === undefined ? { script } : { script, document });
}

/** The shell's answer to a script for one document when the form window shows another page. */
export const PAGE_CHANGED = "the form window's page changed";

export function reloadForm(): Promise<unknown> {
  return injectIntoForm("location.reload()");
}

export function onFormLoad(handler: (payload: FormLoadPayload) => void): Promise<() => Promise<void>> {
  return bridge().listen<FormLoadPayload>("form-load", (e) => handler(e.payload));
}

export function onFormMessage(handler: (message: string) => void): Promise<() => Promise<void>> {
  return bridge().listen<string>("form-message", (e) => handler(e.payload));
}
