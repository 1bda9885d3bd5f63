// The stand-in back end: the API listener ("/api/mobile/…", with CORS for the configured origins)
// and the test control listener ("/__standin/…", no CORS), both on 127.0.0.1 only. This module
// assembles the stand-in from the others; none of them imports it.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { handleApi } from "./api";
import type { ApiContext, Config } from "./context";
import { handleControl } from "./control";
import { FaultQueue } from "./faults";
import { HttpError, MAX_BODY_BYTES, readBody, sendError } from "./http";
import { RequestLog } from "./requestlog";
import { loadSeeds } from "./seeds";
import { Store } from "./store";

/** The desktop app's own origin, always allowed. */
export const APP_ORIGIN = "quillory://localhost";
export const DEFAULT_FORM_ORIGIN = "http://127.0.0.1:4100";
export const DEFAULT_FORM_ACCESS_KEY = "quillory-sandbox-dev-key";
export const DEFAULT_LIVE_ORIGIN = "https://apply-for-pip.service.gov.uk";
/** scrypt's N for new password hashes: some tens of milliseconds a hash on an ordinary machine. */
export const DEFAULT_SCRYPT_COST = 1 << 14;
export const DEFAULT_SESSION_IDLE_MS = 12 * 60 * 60_000;
export const DEFAULT_CALL_TOPICS = 12;

export interface StandInOptions {
  /** API port; 0 picks a free one. */
  port?: number;
  /** Control port; 0 picks a free one. */
  controlPort?: number;
  /** Origins allowed by CORS besides the app's own. */
  allowOrigins?: string[];
  /** Demo mode: texted codes are also shown through `onText`. */
  demo?: boolean;
  /** Called with every text message the stand-in "sends". */
  onText?: (phone: string, text: string) => void;
  /** scrypt's cost parameter N (a power of two). Lower only to keep test suites quick. */
  scryptCost?: number;
  /** The default form target of seeded and new accounts. */
  formOrigin?: string;
  formAccessKey?: string;
  /** The live claim service's origin: answers are never filled in for an account aimed at it. */
  liveOrigin?: string;
  /** A session ends after this long without use. */
  sessionIdleMs?: number;
  /** Number of topics the call covers. */
  callTopics?: number;
  /** The clock, in ms since the epoch; tests may give their own. */
  now?: () => number;
}

export interface StandIn {
  api: string;
  control: string;
  close(): Promise<void>;
}

/** A serialised origin: scheme, "://", host and optional port, nothing more. Never "*" or "null". */
export function isOrigin(text: string): boolean {
  return /^[a-z][a-z0-9+.-]*:\/\/[^/\s?#*]+$/i.test(text);
}

function listen(server: Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve((server.address() as AddressInfo).port);
    });
  });
}

function closeServer(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const config: Config = {
    allowOrigins: new Set([APP_ORIGIN, ...(options.allowOrigins ?? [])]),
    scryptCost: options.scryptCost ?? DEFAULT_SCRYPT_COST,
    formOrigin: options.formOrigin ?? DEFAULT_FORM_ORIGIN,
    formAccessKey: options.formAccessKey ?? DEFAULT_FORM_ACCESS_KEY,
    liveOrigin: options.liveOrigin ?? DEFAULT_LIVE_ORIGIN,
    sessionIdleMs: options.sessionIdleMs ?? DEFAULT_SESSION_IDLE_MS,
    callTopics: options.callTopics ?? DEFAULT_CALL_TOPICS,
    now: options.now ?? Date.now,
    onText: options.onText,
  };
  for (const origin of config.allowOrigins) {
    if (!isOrigin(origin)) throw new Error(`not an origin (scheme://host[:port], no path): ${origin}`);
  }
  if ((config.scryptCost & (config.scryptCost - 1)) !== 0 || config.scryptCost < 2) {
    throw new Error("scrypt cost must be a power of two of at least 2");
  }
  const store = new Store();
  const log = new RequestLog();
  const faults = new FaultQueue();
  const ctx: ApiContext = { config, store, log, faults };
  await loadSeeds(ctx);

  const api = createServer((req, res) => {
    serveApi(ctx, req, res).catch((err: unknown) => lastResort(res, err));
  });
  const control = createServer((req, res) => {
    serveControl(ctx, req, res).catch((err: unknown) => lastResort(res, err));
  });
  for (const server of [api, control]) {
    // A malformed request line or header never reaches the handler; answer it with JSON too.
    server.on("clientError", (_err, socket) => {
      if (!socket.writable) {
        socket.destroy();
        return;
      }
      const text = JSON.stringify({ error: "Bad request" });
      socket.end(
        `HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`,
      );
    });
  }
  const apiPort = await listen(api, options.port ?? 0);
  let controlPort: number;
  try {
    controlPort = await listen(control, options.controlPort ?? 0);
  } catch (err) {
    await closeServer(api);
    throw err;
  }
  let closed: Promise<void> | undefined;
  return {
    api: `http://127.0.0.1:${apiPort}`,
    control: `http://127.0.0.1:${controlPort}`,
    close() {
      closed ??= Promise.all([closeServer(api), closeServer(control)]).then(() => faults.cancelAll());
      return closed;
    },
  };
}

function lastResort(res: ServerResponse, err: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  if (err instanceof HttpError) sendError(res, err.status, err.message, res.getHeaders() as Record<string, string>);
  else sendError(res, 500, "The stand-in met an unexpected problem");
}

async function serveApi(ctx: ApiContext, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const entry = ctx.log.begin(req, ctx.config.now());
  res.on("finish", () => ctx.log.finish(entry, res.statusCode));
  res.on("close", () => {
    if (!res.writableFinished) ctx.log.finish(entry, null);
  });
  let body = "";
  let bodyError: HttpError | undefined;
  try {
    body = await readBody(req, MAX_BODY_BYTES);
  } catch (err) {
    if (err instanceof HttpError) bodyError = err;
    else throw err;
  }
  ctx.log.setBody(entry, body);
  await handleApi(ctx, req, res, body, bodyError);
}

async function serveControl(ctx: ApiContext, req: IncomingMessage, res: ServerResponse): Promise<void> {
  let body = "";
  try {
    body = await readBody(req, MAX_BODY_BYTES);
  } catch (err) {
    if (err instanceof HttpError) return sendError(res, err.status, err.message);
    throw err;
  }
  await handleControl(ctx, req, res, body);
}
