// Browser-test harness: one build of the front end per test run, pointed at a stand-in back end on a
// free port, served by a small static server that answers paths the way the desktop shell does; plus
// helpers to drive Debian's chromium and the stand-in's control surface.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { chromium, type BrowserContext, type Page } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const FRONTEND_DIR = path.resolve(here, "../..");
export const REPO_DIR = path.resolve(FRONTEND_DIR, "..");
export const BRIX_DIR = path.join(REPO_DIR, "devstack", "brix");
export const ARTIFACTS_DIR = path.join(here, "artifacts");

/** What the global set-up hands to every browser test file. */
export interface HarnessInfo {
  /** The static server's origin, serving the built front end. */
  app: string;
  /** The stand-in's API origin (the build's back-end origin). */
  api: string;
  /** The stand-in's control origin. */
  control: string;
  /** The folder holding the build. */
  dist: string;
}

// ---------------------------------------------------------------------------------------------------------
// Processes and servers (used by the global set-up)

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".png": "image/png",
};

/** The file the desktop shell would answer for a path: a route page, a file, or index.html. */
export function fileForPath(dist: string, urlPath: string): string {
  let p = decodeURIComponent(urlPath.split(/[?#]/)[0]);
  if (p === "/" || p === "") return path.join(dist, "index.html");
  const candidate = path.normalize(path.join(dist, p));
  if (!candidate.startsWith(dist + path.sep)) return path.join(dist, "index.html");
  if (path.extname(candidate) === "") {
    const page = candidate + ".html";
    return existsSync(page) ? page : path.join(dist, "index.html");
  }
  return existsSync(candidate) && statSync(candidate).isFile() ? candidate : path.join(dist, "index.html");
}

/** A static server on a free loopback port; its folder can be set after it listens. */
export async function startStaticServer(): Promise<{ server: Server; origin: string; setRoot(dir: string): void }> {
  let root = "";
  const server = createServer((req, res) => {
    if (!root) {
      res.writeHead(503).end();
      return;
    }
    const file = fileForPath(root, req.url ?? "/");
    try {
      const body = readFileSync(file);
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { server, origin: `http://127.0.0.1:${port}`, setRoot: (dir) => (root = dir) };
}

function run(cmd: string, args: string[], cwd: string, env: NodeJS.ProcessEnv = {}): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { cwd, env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (out += d));
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${cmd} ${args.join(" ")} failed (${code}):\n${out}`))));
  });
}

/** Builds the stand-in when its output is missing. */
export async function ensureStandInBuilt(): Promise<void> {
  if (!existsSync(path.join(BRIX_DIR, "dist", "main.js"))) await run("npm", ["run", "--silent", "build"], BRIX_DIR);
}

/** Starts the stand-in on free ports; resolves once it prints its two origins. */
export async function startStandIn(allowOrigins: string[]): Promise<{ api: string; control: string; child: ChildProcess }> {
  await ensureStandInBuilt();
  const args = [path.join(BRIX_DIR, "dist", "main.js"), "--port", "0", "--control-port", "0", "--scrypt-cost", "1024"];
  for (const o of allowOrigins) args.push("--allow-origin", o);
  const child = spawn(process.execPath, args, { cwd: BRIX_DIR, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr!.on("data", (d) => (stderr += d));
  const lines = createInterface({ input: child.stdout! });
  return new Promise((resolve, reject) => {
    const fail = (why: string) => reject(new Error(`stand-in did not start: ${why}\n${stderr}`));
    child.on("exit", (code) => fail(`exited with ${code}`));
    lines.once("line", (line) => {
      try {
        const { api, control } = JSON.parse(line) as { api: string; control: string };
        resolve({ api, control, child });
      } catch {
        fail(`unexpected first line ${line}`);
      }
    });
  });
}

/**
 * Builds the front end into a fresh temporary folder with the given back-end origin: the steps of
 * `npm run build`, with the bundler's one-build-per-project lock lifted, since this build writes only
 * to its own folder and must not fail because a developer is building the same project meanwhile.
 */
export async function buildFrontEnd(brixOrigin: string): Promise<string> {
  const out = mkdtempSync(path.join(tmpdir(), "quillory-fe-"));
  const env = { QUILLORY_BRIX_ORIGIN: brixOrigin, QUILLORY_FRONTEND_OUT: out };
  await run(path.join(FRONTEND_DIR, "node_modules", ".bin", "vite"), ["build", "--bypass-lock", "--logLevel", "warn"], FRONTEND_DIR, env);
  await run(process.execPath, [path.join(FRONTEND_DIR, "scripts", "prerender.mjs")], FRONTEND_DIR, env);
  return out;
}

export function removeDir(dir: string): void {
  rmSync(dir, { recursive: true, force: true });
}

// ---------------------------------------------------------------------------------------------------------
// Browser

export interface LaunchOptions {
  colorScheme?: "light" | "dark";
  reducedMotion?: "reduce" | "no-preference";
  viewport?: { width: number; height: number };
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Debian's chromium, headless, in a fresh profile folder that is removed on close. */
export async function launch(options: LaunchOptions = {}): Promise<Browser> {
  const profile = mkdtempSync(path.join(tmpdir(), "quillory-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    colorScheme: options.colorScheme ?? "light",
    reducedMotion: options.reducedMotion ?? "no-preference",
    viewport: options.viewport ?? { width: 480, height: 860 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      removeDir(profile);
    },
  };
}

/** Collects the page's console errors and uncaught exceptions. */
export function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  return errors;
}

export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  const file = path.join(ARTIFACTS_DIR, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// ---------------------------------------------------------------------------------------------------------
// Harness handle for test files

/** Enough drops to outlast every resend: at most six connections to one host, plus a new one. */
export const DROP_EVERY_RESEND = 10;

export class Harness {
  constructor(readonly info: HarnessInfo) {}

  url(p: string): string {
    return this.info.app + p;
  }

  /**
   * Opens a path of the app. Given a session token or storage values, the device's local storage is
   * first emptied and then holds those (and nothing else) when the app starts.
   */
  async open(page: Page, p: string, opts: { sessionToken?: string; storage?: Record<string, string> } = {}): Promise<void> {
    const storage = { ...(opts.storage ?? {}) };
    if (opts.sessionToken !== undefined) storage.brix_session_token = opts.sessionToken;
    if (opts.storage !== undefined || opts.sessionToken !== undefined) {
      // A small static file of the app's own origin, to reach its local storage before the app starts.
      await page.goto(this.url("/route-manifest.json"));
      await page.evaluate((s) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
      }, storage);
    }
    await page.goto(this.url(p));
  }

  async control<T = unknown>(method: string, p: string, body?: unknown): Promise<T> {
    const res = await fetch(this.info.control + p, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${p}: ${res.status} ${text}`);
    return (text ? JSON.parse(text) : null) as T;
  }

  reset(): Promise<unknown> {
    return this.control("POST", "/__standin/reset");
  }

  /** Seeds an account; gives the stand-in's reply ({account, sessionToken?}). */
  seed(account: Record<string, unknown>): Promise<{ account: Record<string, unknown>; sessionToken?: string }> {
    return this.control("POST", "/__standin/accounts", account);
  }

  /**
   * Queues a fault for the next `times` calls of a method and path. A dropped connection needs
   * `DROP_EVERY_RESEND` for `times`: the browser resends a request that fails on a kept-alive
   * connection, once on each idle connection it holds to the host, and then on a new one.
   */
  fault(f: { method?: string; path: string; kind: string; status?: number; body?: unknown; delayMs?: number; times?: number }): Promise<unknown> {
    return this.control("POST", "/__standin/faults", f);
  }

  /** The codes texted to a number, newest first. */
  async outbox(phone: string): Promise<OutboxMessage[]> {
    const reply = await this.control<{ messages: OutboxMessage[] }>("GET", `/__standin/outbox?phone=${encodeURIComponent(phone)}`);
    return reply.messages;
  }

  async requests(): Promise<RequestLogEntry[]> {
    const reply = await this.control<{ requests: RequestLogEntry[] }>("GET", "/__standin/requests");
    return reply.requests;
  }

  clearRequests(): Promise<unknown> {
    return this.control("DELETE", "/__standin/requests");
  }
}

export interface RequestLogEntry {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: string;
  status: number | null;
}

export interface OutboxMessage {
  phone: string;
  purpose: string;
  code: string;
  text: string;
}
