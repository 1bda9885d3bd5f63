import { HELP_PHONE } from "./help-line";

/** The back end's base origin (scheme and host, no trailing slash), fixed when the front end is built. */
export const BRIX_BASE: string = (import.meta.env.QUILLORY_BRIX_ORIGIN ?? "http://127.0.0.1:4000").replace(/\/+$/, "");

export type BrixMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface BrixOptions {
  method: BrixMethod;
  body?: unknown;
  sessionToken?: string | null;
}

/** A request the back end refused: the reply's `error` text (or "BRIX returned {status}") and the HTTP status. */
export class BrixError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "BrixError";
    this.status = status;
  }
}

/**
 * A request that could not be sent, or that no reply came to. Its message stays the client's own ("Can't
 * reach BRIX at {base}"), for whoever shows an error's message as it is; the screens say
 * `UNREACHABLE_TEXT` instead (`shownMessage`).
 */
export class BrixUnreachable extends Error {
  constructor(base: string) {
    super(`Can't reach BRIX at ${base}`);
  }
}

/** What a screen says when the back end can't be reached: what happened, in plain words, and what to do. */
export const UNREACHABLE_TEXT = `Quillory can’t connect just now. Check this computer is connected to the internet, then try again. If it keeps happening, call us free on ${HELP_PHONE}.`;

/** A failure as the screens show it: the plain sentence for a back end out of reach, else the failure's message. */
export function shownMessage(failure: unknown): string {
  if (failure instanceof BrixUnreachable) return UNREACHABLE_TEXT;
  return failure instanceof Error ? failure.message : String(failure);
}

function errorText(reply: unknown, status: number): string {
  if (reply !== null && typeof reply === "object" && !Array.isArray(reply) && "error" in reply) {
    const error = (reply as { error: unknown }).error;
    if (error !== null && error !== undefined && String(error) !== "") return String(error);
  }
  return `BRIX returned ${status}`;
}

/** One request to the back end: its status and parsed reply (null for a 204 or an empty body). */
async function send(path: string, { method, body, sessionToken }: BrixOptions): Promise<{ status: number; reply: unknown }> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (sessionToken) headers.Authorization = `Bearer ${sessionToken}`;
  let res: Response;
  let text: string;
  try {
    res = await fetch(BRIX_BASE + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (res.status === 204) return { status: 204, reply: null };
    text = await res.text();
  } catch {
    throw new BrixUnreachable(BRIX_BASE);
  }
  const ok = res.status >= 200 && res.status <= 299;
  let reply: unknown;
  if (text.trim() === "") {
    reply = null;
  } else {
    try {
      reply = JSON.parse(text);
    } catch (e) {
      // A refusal from something in front of the back end (a gateway's HTML page) is still a refusal.
      if (!ok) throw new BrixError(`BRIX returned ${res.status}`, res.status);
      throw e;
    }
  }
  if (!ok) throw new BrixError(errorText(reply, res.status), res.status);
  return { status: res.status, reply };
}

/**
 * One JSON request to the back end. A 204 gives null; any other reply is read as JSON (an empty body as
 * null) before its status is tested; a refused request fails with a BrixError. A request that cannot be
 * sent fails with "Can't reach BRIX at {base}", without the platform's own error.
 */
export async function callBrix<T = unknown>(path: string, options: BrixOptions): Promise<T> {
  return (await send(path, options)).reply as T;
}

/**
 * A request whose caller reads members of the reply: the reply must be an object holding every one of
 * `members` (a null member counts as given) and passing `accept` when given. An empty or 204 reply, or
 * one without a member, fails with "BRIX returned {status}" rather than letting the caller read from
 * nothing.
 */
export async function callBrixFor<T extends object>(
  path: string,
  options: BrixOptions,
  members: readonly (keyof T & string)[],
  accept: (reply: T) => boolean = () => true,
): Promise<T> {
  const { status, reply } = await send(path, options);
  const usable =
    reply !== null &&
    typeof reply === "object" &&
    !Array.isArray(reply) &&
    members.every((m) => (reply as Record<string, unknown>)[m] !== undefined) &&
    accept(reply as T);
  if (!usable) throw new BrixError(`BRIX returned ${status}`, status);
  return reply as T;
}
