// A stand-in on free ports with a clock the test moves, and a small HTTP client that sends exactly
// what it is given.
import { request as httpRequest, type IncomingHttpHeaders } from "node:http";
import { startStandIn, type StandIn, type StandInOptions } from "../src/server";

export const T0 = Date.parse("2025-03-04T10:00:00.000Z");

export interface Reply {
  status: number;
  headers: IncomingHttpHeaders;
  text: string;
  json: any;
}

export interface CallOptions {
  /** An object or array is sent as JSON; a string is sent as it is. */
  body?: unknown;
  token?: string;
  origin?: string;
  headers?: Record<string, string>;
}

export function send(base: string, method: string, path: string, options: CallOptions = {}): Promise<Reply> {
  const headers: Record<string, string> = { "Content-Type": "application/json", ...options.headers };
  // A header given as the empty text is left out altogether.
  for (const [name, value] of Object.entries(headers)) if (value === "") delete headers[name];
  if (options.token !== undefined) headers.Authorization = `Bearer ${options.token}`;
  if (options.origin !== undefined) headers.Origin = options.origin;
  const body =
    options.body === undefined ? undefined : typeof options.body === "string" ? options.body : JSON.stringify(options.body);
  if (body !== undefined) headers["Content-Length"] = String(Buffer.byteLength(body));
  return new Promise((resolve, reject) => {
    const req = httpRequest(`${base}${path}`, { method, headers, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        let json: unknown;
        try {
          json = text === "" ? undefined : JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode ?? 0, headers: res.headers, text, json });
      });
      res.on("error", reject);
    });
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

export interface Harness {
  standIn: StandIn;
  clock: { now: number };
  texts: { phone: string; text: string }[];
  api(method: string, path: string, options?: CallOptions): Promise<Reply>;
  control(method: string, path: string, body?: unknown): Promise<Reply>;
  /** Latest code texted to a number, read from the outbox. */
  latestCode(phone: string): Promise<string>;
  signIn(phone: string, password: string): Promise<string>;
  /** Seeds an account with a ready session; gives its token. */
  seed(fields?: Record<string, unknown>): Promise<{ phone: string; token: string }>;
  close(): Promise<void>;
}

let seedCounter = 0;

export async function harness(options: StandInOptions = {}): Promise<Harness> {
  const clock = { now: T0 };
  const texts: { phone: string; text: string }[] = [];
  const standIn = await startStandIn({
    port: 0,
    controlPort: 0,
    scryptCost: 1024,
    now: () => clock.now,
    onText: (phone, text) => texts.push({ phone, text }),
    ...options,
  });
  const h: Harness = {
    standIn,
    clock,
    texts,
    api: (method, path, o) => send(standIn.api, method, path, o),
    control: (method, path, body) => send(standIn.control, method, path, { body }),
    async latestCode(phone) {
      const r = await h.control("GET", `/__standin/outbox?phone=${encodeURIComponent(phone)}`);
      if (!r.json.messages.length) throw new Error(`no code for ${phone}`);
      return r.json.messages[0].code;
    },
    async signIn(phone, password) {
      const r = await h.api("POST", "/api/mobile/account/sign-in", { body: { phone, password } });
      if (r.status !== 200) throw new Error(`sign-in failed: ${r.text}`);
      return r.json.sessionToken;
    },
    async seed(fields = {}) {
      const phone = `07700900${String(600 + (seedCounter++ % 300)).padStart(3, "0")}`;
      const token = `test-token-${phone}-${seedCounter}-abcdefgh`;
      const r = await h.control("POST", "/__standin/accounts", { phone, password: "seeded-password", sessionToken: token, ...fields });
      if (r.status !== 201) throw new Error(`seed failed: ${r.text}`);
      return { phone, token };
    },
    close: () => standIn.close(),
  };
  return h;
}
