// Queued failures for the next calls of one method and path, so tests can produce every outcome
// the client knows: error statuses with and without a usable "error", non-JSON replies, empty
// replies, slow replies and dropped connections.
import { HttpError, isObject, type Json } from "./http";

export type FaultKind = "status" | "error-null" | "error-empty" | "html" | "empty" | "delay" | "drop";
const KINDS: readonly FaultKind[] = ["status", "error-null", "error-empty", "html", "empty", "delay", "drop"];

export interface Fault {
  /** An HTTP method, or "*" for any but OPTIONS. */
  method: string;
  /** The path without its query, such as "/api/mobile/pip-status". */
  path: string;
  kind: FaultKind;
  /** The reply's status (kinds status, error-null, error-empty, html, empty). */
  status: number;
  /** The reply body (kind status): an object sent as JSON; defaults to {"error": "Injected failure"}. */
  body: Json;
  /** How long to wait before answering normally (kind delay). */
  delayMs: number;
  /** How many more calls this fault applies to. */
  remaining: number;
}

const DEFAULT_STATUS: Record<FaultKind, number> = {
  status: 500,
  "error-null": 500,
  "error-empty": 500,
  html: 502,
  empty: 200,
  delay: 0,
  drop: 0,
};

export const MAX_DELAY_MS = 60_000;

/** Checks a fault as given to the control surface and fills in its defaults. */
export function parseFault(input: Json | undefined): Fault {
  if (!isObject(input)) throw new HttpError(400, "A fault must be a JSON object");
  const { method = "*", path, kind, status, body, delayMs = 0, times = 1 } = input;
  if (typeof method !== "string" || !/^(\*|[A-Z]+)$/.test(method)) throw new HttpError(400, '"method" must be an HTTP method in capitals, or "*"');
  if (typeof path !== "string" || !path.startsWith("/")) throw new HttpError(400, '"path" must be a path beginning "/"');
  if (typeof kind !== "string" || !KINDS.includes(kind as FaultKind)) throw new HttpError(400, `"kind" must be one of ${KINDS.join(", ")}`);
  const k = kind as FaultKind;
  if (status !== undefined && (typeof status !== "number" || !Number.isInteger(status) || status < 200 || status > 599)) {
    throw new HttpError(400, '"status" must be an HTTP status from 200 to 599');
  }
  if (typeof delayMs !== "number" || !Number.isInteger(delayMs) || delayMs < 0 || delayMs > MAX_DELAY_MS) {
    throw new HttpError(400, `"delayMs" must be a whole number from 0 to ${MAX_DELAY_MS}`);
  }
  if (typeof times !== "number" || !Number.isInteger(times) || times < 1) throw new HttpError(400, '"times" must be a whole number above 0');
  if (k === "delay" && delayMs === 0) throw new HttpError(400, 'A "delay" fault needs "delayMs"');
  return {
    method,
    path: path.split("?")[0],
    kind: k,
    status: (status as number | undefined) ?? DEFAULT_STATUS[k],
    body: body === undefined ? { error: "Injected failure" } : body,
    delayMs,
    remaining: times,
  };
}

export class FaultQueue {
  private faults: Fault[] = [];
  private timers = new Set<NodeJS.Timeout>();

  add(fault: Fault): void {
    this.faults.push(fault);
  }

  /** Takes the first fault queued for this call, counting it as used once. */
  take(method: string, path: string): Fault | undefined {
    // "*" leaves preflights alone: a browser's preflight would otherwise use up the fault meant
    // for the request that follows it. A preflight fault names "OPTIONS" itself.
    const i = this.faults.findIndex(
      (f) => (f.method === method || (f.method === "*" && method !== "OPTIONS")) && f.path === path,
    );
    if (i < 0) return undefined;
    const fault = this.faults[i];
    if (--fault.remaining <= 0) this.faults.splice(i, 1);
    return fault;
  }

  list(): Fault[] {
    return this.faults;
  }

  clear(): void {
    this.faults = [];
  }

  sleep(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        resolve();
      }, ms);
      this.timers.add(timer);
    });
  }

  /** Ends pending delays when the server stops, so the process can exit. */
  cancelAll(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }
}
