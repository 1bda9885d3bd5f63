// A sandbox on a free port with a fixed clock, and a plain-HTTP client with one access cookie that
// sends exactly what it is given and follows nothing by itself.
import { request, type IncomingHttpHeaders } from "node:http";
import { after, before } from "node:test";
import { parse, type HTMLElement } from "node-html-parser";
import { startSandbox, type Sandbox } from "../src/server";

/** The sandbox's today in tests. */
export const TODAY = new Date("2026-03-04T10:00:00.000Z");
export const KEY = "test-key-Ω-" + Math.random().toString(36).slice(2);

export interface Reply {
  status: number;
  headers: IncomingHttpHeaders;
  text: string;
  /** The parsed document (HTML replies). */
  doc: HTMLElement;
  location?: string;
}

export type Fields = Record<string, string | string[]> | [string, string][];

export function encode(fields: Fields): string {
  const pairs: [string, string][] = Array.isArray(fields)
    ? fields
    : Object.entries(fields).flatMap(([k, v]) => (Array.isArray(v) ? v.map((x): [string, string] => [k, x]) : [[k, v] as [string, string]]));
  return new URLSearchParams(pairs).toString();
}

export function raw(origin: string, method: string, path: string, headers: Record<string, string> = {}, body?: string | Buffer): Promise<Reply> {
  return new Promise((resolve, reject) => {
    const h = { ...headers };
    if (body !== undefined && h["Content-Length"] === undefined) h["Content-Length"] = String(Buffer.byteLength(body));
    const req = request(`${origin}${path}`, { method, headers: h, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode ?? 0, headers: res.headers, text, doc: parse(text), location: res.headers.location });
      });
      res.on("error", reject);
    });
    req.setTimeout(20_000, () => req.destroy(new Error(`${method} ${path} timed out`)));
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

export interface Client {
  origin: string;
  cookie: string;
  get(path: string): Promise<Reply>;
  post(path: string, fields?: Fields): Promise<Reply>;
  postMultipart(path: string, parts: MultipartPart[]): Promise<Reply>;
  /** Posts and expects a redirect; gives its target. */
  answer(path: string, fields?: Fields): Promise<string>;
  claim(): Promise<any>;
  control(method: string, path: string, body?: unknown, origin?: string): Promise<Reply>;
}

export interface MultipartPart {
  name: string;
  value?: string;
  filename?: string;
  type?: string;
  data?: Buffer;
}

export function multipart(parts: MultipartPart[]): { body: Buffer; type: string } {
  const boundary = "----sandboxtest" + Math.random().toString(16).slice(2);
  const chunks: Buffer[] = [];
  for (const p of parts) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${p.name}"`;
    if (p.filename !== undefined) head += `; filename="${p.filename}"\r\nContent-Type: ${p.type ?? "application/octet-stream"}`;
    chunks.push(Buffer.from(`${head}\r\n\r\n`), p.data ?? Buffer.from(p.value ?? ""), Buffer.from("\r\n"));
  }
  chunks.push(Buffer.from(`--${boundary}--\r\n`));
  return { body: Buffer.concat(chunks), type: `multipart/form-data; boundary=${boundary}` };
}

export async function client(origin: string): Promise<Client> {
  const gate = await raw(origin, "POST", "/sandbox-access", { "Content-Type": "application/x-www-form-urlencoded" }, `key=${encodeURIComponent(KEY)}`);
  if (gate.status !== 204) throw new Error(`gate refused: ${gate.status}`);
  const cookie = String(gate.headers["set-cookie"]?.[0]).split(";")[0];
  const c: Client = {
    origin,
    cookie,
    get: (path) => raw(origin, "GET", path, { Cookie: cookie }),
    post: (path, fields = {}) => raw(origin, "POST", path, { Cookie: cookie, "Content-Type": "application/x-www-form-urlencoded" }, encode(fields)),
    postMultipart: (path, parts) => {
      const m = multipart(parts);
      return raw(origin, "POST", path, { Cookie: cookie, "Content-Type": m.type }, m.body);
    },
    async answer(path, fields = {}) {
      const r = await c.post(path, fields);
      if (r.status !== 303 || !r.location) {
        const errors = r.doc.querySelectorAll(".govuk-error-summary__list li").map((li) => li.text.trim());
        throw new Error(`POST ${path} gave ${r.status}${errors.length ? `: ${errors.join("; ")}` : ""}`);
      }
      return r.location;
    },
    async claim() {
      const r = await raw(origin, "GET", "/__sandbox/claim", { Cookie: cookie });
      return JSON.parse(r.text);
    },
    control: (method, path, body, from) => {
      const headers: Record<string, string> = { "Content-Type": "application/json" };
      if (from) headers.Origin = from;
      return raw(origin, method, path, headers, body === undefined ? undefined : JSON.stringify(body));
    },
  };
  return c;
}

export async function sandbox(): Promise<Sandbox> {
  return startSandbox({ port: 0, accessKey: KEY, now: () => TODAY });
}

/** A sandbox for the tests of a suite and one client of it, started before them and stopped after. */
export function sandboxWithClient(): { readonly client: Client } {
  let sb: Sandbox | undefined;
  let c: Client | undefined;
  before(async () => {
    sb = await sandbox();
    c = await client(sb.origin);
  });
  after(async () => {
    await sb?.close();
  });
  return {
    get client() {
      return c!;
    },
  };
}

/** The error summary's entries: link target and text. */
export function errorSummary(doc: HTMLElement): { href: string; text: string }[] {
  return doc.querySelectorAll(".govuk-error-summary__list a").map((a) => ({ href: a.getAttribute("href") ?? "", text: a.text.trim() }));
}

export const HI = "/health-information";
export const SLUGS = [
  "preparing-food", "eating-drinking", "managing-treatments", "washing-bathing", "using-toilet", "dressing-undressing",
  "talking-listening-understanding", "reading", "mixing-other-people", "managing-money", "planning-following-journeys", "moving-around",
];

/** Completes every section before the submit row with the shortest answers. */
export async function completeSections(c: Client): Promise<void> {
  let to = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
  to = await c.answer(to, { conditionName: "Asthma", approximateStartDate: "About 2 years ago" });
  await c.answer(to, { aboutCondition: "Short of breath." });
  await c.answer(`${HI}/your-health/check-your-conditions`, { action: "continue" });
  await c.answer(`${HI}/your-health/check-your-answers`);
  await c.answer(`${HI}/health-professionals/health-care-professionals`, { tellus: "no" });
  await c.answer(`${HI}/health-professionals/check-your-answers`);
  for (const slug of SLUGS) {
    await c.answer(`${HI}/${slug}/affected-by-condition`, { affected: "no" });
    await c.answer(`${HI}/${slug}/check-your-answers`);
  }
  for (const [section, first, name] of [
    ["adjustments", "adjustments-assessment", "adjustments"],
    ["interpreter", "interpreter-service", "interpreter"],
    ["additional-information", "anything-else", "anythingElse"],
  ]) {
    await c.answer(`${HI}/${section}/${first}`, { [name]: "no" });
    await c.answer(`${HI}/${section}/check-your-answers`);
  }
}

export const PDF = Buffer.from("%PDF-1.4 sandbox");
