// Reading a page address into the engine's page key, and telling the live claim service from a sandbox copy.
import { isStageOnePath, STAGE_TWO_PREFIX } from "../../formmap";

export { STAGE_TWO_PREFIX };

/** The path of the health-information task list, the form's list of sections. */
export const TASK_LIST_PATH = `${STAGE_TWO_PREFIX}task-list`;

/** The live claim service's origin, fixed when the front end is built. */
export const LIVE_ORIGIN: string = (import.meta.env.QUILLORY_LIVE_FORM_ORIGIN ?? "https://apply-for-pip.service.gov.uk").replace(/\/+$/, "");


/**
 * An address without its fragment: what a service-error page is loaded again from, by a fresh
 * request (assigning an address that differs only in its fragment would be a jump within the page).
 */
export function withoutFragment(url: string): string {
  const hash = url.indexOf("#");
  return hash < 0 ? url : url.slice(0, hash);
}

const URL_PATTERN = /^(https?:\/\/[^/?#]*)([^?#]*)/;
const IDENTIFIER = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g;

export interface ReadUrl {
  origin: string;
  path: string;
}

/** Scheme, "://", host part and path of an address; query and fragment are left out. */
export function readUrl(url: string): ReadUrl | undefined {
  const match = URL_PATTERN.exec(url);
  if (!match) return undefined;
  return { origin: match[1], path: match[2] === "" ? "/" : match[2] };
}

export interface PageKey {
  key: string;
  stage: 1 | 2;
  path: string;
}

/** The page key of an address on the run's origin, with the stage its path belongs to. */
export function pageKey(url: string, origin: string): PageKey | undefined {
  const read = readUrl(url);
  if (!read || read.origin !== origin) return undefined;
  const { path } = read;
  if (path.startsWith(STAGE_TWO_PREFIX)) {
    const key = path.slice(STAGE_TWO_PREFIX.length).replace(IDENTIFIER, "<id>").replace(/\/$/, "");
    return { key, stage: 2, path };
  }
  if (isStageOnePath(path)) return { key: path.slice(1).replace(/\/$/, ""), stage: 1, path };
  return undefined;
}

/** True when the address is a page of the online form on that origin. */
export function isFormPage(url: string, origin: string): boolean {
  const read = readUrl(url);
  return !!read && read.origin === origin && (isStageOnePath(read.path) || read.path.startsWith(STAGE_TWO_PREFIX));
}

function hostOf(origin: string): string | undefined {
  const host = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@/?#]*@)?(\[[^\]]*\]|[^:/?#]*)/i.exec(origin.trim())?.[1];
  return host?.toLowerCase().replace(/\.$/, "");
}

/**
 * True for a sandbox copy of the claim service. Any origin on the live service's host counts as
 * live, whatever its scheme, letter case or port, so a differently written live address can never
 * get sandbox placeholders.
 */
export function isSandbox(origin: string): boolean {
  const live = hostOf(LIVE_ORIGIN);
  const host = hostOf(origin);
  return !(live && host === live);
}
