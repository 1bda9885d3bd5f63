// The sandbox claim service: one claim per access cookie, Post/Redirect/Get, server-side checks,
// the access gate, and a control surface for tests under /__sandbox/.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { readFileSync, statSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";
import { BodyError, parseMultipart, parseUrlEncoded, readBody, type UploadedFile } from "./body";
import { defaultConfig, newClaim, recordVisit, text, type Claim, type Config, type Values } from "./claim";
import { fieldsOf, findPage, validateFields, type Ctx, type Errors, type PageDef } from "./pages";
import { GOVUK_DIST, PUBLIC, renderMessage, renderPage } from "./render";

export const DEFAULT_PORT = 4100;
export const COOKIE = "sandbox_claim";
export const GATE_PATH = "/sandbox-access";
export const DEFAULT_NEXT = "/eligibility/check-if-eligible";
/** Where a request of a session that has ended is sent: the service's note, with a way to begin a new claim. */
export const SESSION_ENDED_PATH = "/session-ended";
/** Largest URL-encoded form body accepted. */
export const FORM_LIMIT = 1024 * 1024;
/** Largest multipart body accepted: room for a file just under the upload limit. */
export const MULTIPART_LIMIT = 8 * 1024 * 1024;
/** Uploads must be smaller than this. */
export const FILE_LIMIT = 5 * 1024 * 1024;
const CONTROL_LIMIT = 64 * 1024;

export interface SandboxOptions {
  /** 0 for any free port. */
  port?: number;
  accessKey: string;
  now?: () => Date;
}

export interface Sandbox {
  origin: string;
  server: Server;
  close(): Promise<void>;
}

interface ServiceErrorFault {
  path: string;
  method: "GET" | "POST";
  remaining: number;
}
interface ValidationFault {
  path: string;
  message: string;
  field?: string;
  remaining: number;
}

interface State {
  claims: Map<string, Claim>;
  latest: string | null;
  config: Config;
  serviceErrors: ServiceErrorFault[];
  validationErrors: ValidationFault[];
  gate: { accepted: number; refused: number };
  /** Cookies whose session has ended: their claims are kept (and listed), but no page of them is shown. */
  endedSessions: Set<string>;
}

function freshState(): State {
  return { claims: new Map(), latest: null, config: defaultConfig(), serviceErrors: [], validationErrors: [], gate: { accepted: 0, refused: 0 }, endedSessions: new Set() };
}

const TYPES: Record<string, string> = {
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
};

const UPLOAD_TYPES: Record<string, (data: Buffer) => boolean> = {
  pdf: (d) => d.subarray(0, 5).toString("latin1") === "%PDF-",
  png: (d) => d.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
  jpg: (d) => d[0] === 0xff && d[1] === 0xd8 && d[2] === 0xff,
  jpeg: (d) => d[0] === 0xff && d[1] === 0xd8 && d[2] === 0xff,
  docx: (d) => d.subarray(0, 4).equals(Buffer.from([0x50, 0x4b, 0x03, 0x04])),
  doc: (d) => d.subarray(0, 8).equals(Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1])),
  dot: (d) => d.subarray(0, 8).equals(Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1])),
};

/** The name an upload is judged and listed by: trimmed, in Unicode's composed form (NFC), as the service keeps names. */
export function uploadName(filename: string): string {
  return filename.normalize("NFC").trim();
}

/** The problem with an uploaded file, or null when the service takes it. */
export function checkUpload(files: UploadedFile[]): string | null {
  const chosen = files.filter((f) => f.field === "file" && f.filename !== "");
  if (chosen.length === 0) return "Select a file";
  if (chosen.length > 1) return "Select one file at a time";
  const f = chosen[0];
  if (f.data.length === 0) return "The selected file is empty";
  if (f.data.length >= FILE_LIMIT) return "The selected file must be smaller than 5MB";
  const ext = /\.([A-Za-z]+)$/.exec(uploadName(f.filename))?.[1].toLowerCase() ?? "";
  const looksRight = UPLOAD_TYPES[ext];
  if (!looksRight) return "The selected file must be a PDF, JPEG, JPG, PNG, DOCX, DOC or DOT";
  if (!looksRight(f.data)) return "The selected file is damaged or not what its name says";
  return null;
}

function sameKey(a: string, b: string): boolean {
  const ha = createHash("sha256").update(a).digest();
  const hb = createHash("sha256").update(b).digest();
  return timingSafeEqual(ha, hb);
}

function cookieOf(req: IncomingMessage): string | null {
  const header = req.headers.cookie;
  if (!header) return null;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq > 0 && part.slice(0, eq).trim() === COOKIE) return part.slice(eq + 1).trim();
  }
  return null;
}

/** A next address for the hand-used gate form: a path on this origin, else the default. */
export function safeNext(next: string): string {
  return /^\/(?![/\\])[^\s\\]*$/.test(next) ? next : DEFAULT_NEXT;
}

function send(res: ServerResponse, status: number, body: string | Buffer, type = "text/html; charset=utf-8", extra: Record<string, string> = {}): void {
  res.writeHead(status, {
    "Content-Type": type,
    "Content-Length": String(Buffer.byteLength(body)),
    "Cache-Control": "no-store",
    "X-Content-Type-Options": "nosniff",
    ...extra,
  });
  res.end(body);
}

function redirect(res: ServerResponse, location: string): void {
  // Always a relative address, so the origin a client sees never changes spelling.
  res.writeHead(303, { Location: location, "Cache-Control": "no-store", "Content-Length": "0" });
  res.end();
}

function sendJson(res: ServerResponse, status: number, value: unknown): void {
  send(res, status, JSON.stringify(value), "application/json; charset=utf-8");
}

export function startSandbox(options: SandboxOptions): Promise<Sandbox> {
  if (!options.accessKey) return Promise.reject(new Error("an access key is required"));
  const now = options.now ?? (() => new Date());
  let state = freshState();
  let origin = "";

  const serviceError = (res: ServerResponse): void =>
    send(
      res,
      500,
      renderMessage({ title: "Sorry, there is a problem with the service", paragraphs: ["Try again later.", "We saved your answers."] }),
    );

  const takeServiceError = (p: string, method: "GET" | "POST"): boolean => {
    const f = state.serviceErrors.find((x) => x.path === p && x.method === method && x.remaining > 0);
    if (!f) return false;
    f.remaining--;
    return true;
  };

  function gatePage(res: ServerResponse, status: number, error?: string): void {
    send(
      res,
      status,
      renderMessage({
        title: "Sandbox access",
        titleIsError: error !== undefined,
        error: error ? { text: error, href: "#key" } : undefined,
        paragraphs: ["Enter the sandbox access key to use this local copy of the claim service."],
        form: {
          fields: [
            { kind: "text", name: "key", id: "key", label: "Sandbox access key", inputType: "password", error },
            { kind: "hidden", name: "next", value: DEFAULT_NEXT },
          ],
          buttons: [{ text: "Continue", id: "continue-button" }],
        },
      }),
    );
  }

  async function gate(req: IncomingMessage, res: ServerResponse): Promise<void> {
    if (req.method === "GET" || req.method === "HEAD") return gatePage(res, 200);
    if (req.method !== "POST") return send(res, 405, "Method not allowed", "text/plain; charset=utf-8", { Allow: "GET, POST" });
    const values = parseUrlEncoded((await readBody(req, 16 * 1024)).toString("utf8"));
    if (takeServiceError(GATE_PATH, "POST")) return serviceError(res);
    const key = text(values, "key");
    if (key === "" || !sameKey(key, options.accessKey)) {
      state.gate.refused++;
      // Answered here with 403, never with a redirect back to the gate.
      return gatePage(res, 403, key === "" ? "Enter the sandbox access key" : "The sandbox access key is not right");
    }
    state.gate.accepted++;
    let id = cookieOf(req);
    if (!id || !state.claims.has(id)) {
      id = randomBytes(24).toString("base64url");
      state.claims.set(id, newClaim(id, now()));
    }
    state.latest = id;
    const cookie = `${COOKIE}=${id}; Path=/; HttpOnly; SameSite=Strict`;
    if (values.next !== undefined) {
      res.setHeader("Set-Cookie", cookie);
      return redirect(res, safeNext(text(values, "next")));
    }
    res.writeHead(204, { "Set-Cookie": cookie, "Cache-Control": "no-store" });
    res.end();
  }

  /**
   * The service's note that the session ended: the claim begun can't be reached from here. Its button
   * (a POST) begins a new claim, with a cookie of its own, at the start page.
   */
  function sessionEnded(req: IncomingMessage, res: ServerResponse): void {
    if (req.method !== "POST") {
      return send(
        res,
        200,
        renderMessage({
          title: "Your session has ended",
          paragraphs: ["You have not used this service for a while, so your session has ended.", "You cannot get back to a claim you started from here."],
          form: { fields: [], buttons: [{ text: "Start a new claim", id: "start-new-claim" }] },
        }),
      );
    }
    const id = randomBytes(24).toString("base64url");
    state.claims.set(id, newClaim(id, now()));
    state.latest = id;
    res.setHeader("Set-Cookie", `${COOKIE}=${id}; Path=/; HttpOnly; SameSite=Strict`);
    redirect(res, DEFAULT_NEXT);
  }

  function noAccess(res: ServerResponse): void {
    send(
      res,
      403,
      renderMessage({
        title: "You need a sandbox access key",
        titleIsError: true,
        error: { text: "Enter the sandbox access key to use this service", href: GATE_PATH },
      }),
    );
  }

  function notFound(res: ServerResponse): void {
    send(res, 404, renderMessage({ title: "Page not found", paragraphs: ["If you typed the web address, check it is correct."] }));
  }

  function staticFile(p: string, res: ServerResponse): boolean {
    let file: string | null = null;
    if (p === "/govuk-frontend.min.css" || p === "/govuk-frontend.min.js") file = path.join(GOVUK_DIST, "govuk", p.slice(1));
    else if (p === "/sandbox.mjs") file = path.join(PUBLIC, "sandbox.mjs");
    else if (/^\/assets\/[A-Za-z0-9_./-]+$/.test(p) && !p.includes("..")) {
      const root = path.join(GOVUK_DIST, "govuk", "assets");
      const candidate = path.join(root, p.slice("/assets/".length));
      if (candidate.startsWith(root + path.sep)) file = candidate;
    }
    if (!file) return false;
    try {
      if (!statSync(file).isFile()) return false;
      send(res, 200, readFileSync(file), TYPES[path.extname(file)] ?? "application/octet-stream", { "Cache-Control": "max-age=3600" });
      return true;
    } catch {
      return false;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Control surface

  async function control(req: IncomingMessage, res: ServerResponse, p: string): Promise<void> {
    const from = req.headers.origin;
    if (from !== undefined && from !== origin) return sendJson(res, 403, { error: "requests from other origins are refused" });
    const readJson = async (): Promise<any> => {
      const body = (await readBody(req, CONTROL_LIMIT)).toString("utf8");
      if (body.trim() === "") return {};
      try {
        return JSON.parse(body);
      } catch {
        throw new BodyError(400, "the body is not JSON");
      }
    };
    const route = `${req.method} ${p}`;
    switch (route) {
      case "POST /__sandbox/reset":
        await readJson();
        state = freshState();
        res.writeHead(204).end();
        return;
      case "POST /__sandbox/end-sessions":
        // Every session known now ends, as a service's session does after a while: the claims stay.
        await readJson();
        for (const id of state.claims.keys()) state.endedSessions.add(id);
        res.writeHead(204).end();
        return;
      case "GET /__sandbox/config":
        return sendJson(res, 200, state.config);
      case "POST /__sandbox/config": {
        const body = await readJson();
        const next = { ...state.config };
        const textList = (v: unknown, name: string): string[] => {
          if (!Array.isArray(v) || !v.every((x) => typeof x === "string")) throw new BodyError(400, `${name} must be a list of texts`);
          return v as string[];
        };
        for (const [k, v] of Object.entries(body ?? {})) {
          switch (k) {
            case "onlineDistricts": next.onlineDistricts = textList(v, k).map((d) => d.trim().toUpperCase()); break;
            case "ninosWithAccount": next.ninosWithAccount = textList(v, k); break;
            case "failingAccountNumbers": next.failingAccountNumbers = textList(v, k); break;
            case "upperCaseIds":
            case "enhancedFileUpload":
              if (typeof v !== "boolean") throw new BodyError(400, `${k} must be true or false`);
              next[k] = v;
              break;
            default:
              throw new BodyError(400, `unknown setting: ${k}`);
          }
        }
        state.config = next;
        return sendJson(res, 200, state.config);
      }
      case "POST /__sandbox/faults": {
        const body = await readJson();
        const count = (v: unknown): number => {
          if (v === undefined) return 1;
          if (!Number.isInteger(v) || (v as number) < 0) throw new BodyError(400, "count must be a whole number, 0 or more");
          return v as number;
        };
        const pathOf = (v: unknown): string => {
          if (typeof v !== "string" || !v.startsWith("/")) throw new BodyError(400, "path must be a path such as /home");
          return v;
        };
        if (body.serviceError !== undefined) {
          const f = body.serviceError;
          const method = f.method ?? "GET";
          if (method !== "GET" && method !== "POST") throw new BodyError(400, 'method must be "GET" or "POST"');
          const p2 = pathOf(f.path);
          state.serviceErrors = state.serviceErrors.filter((x) => !(x.path === p2 && x.method === method));
          state.serviceErrors.push({ path: p2, method, remaining: count(f.count) });
        }
        if (body.validationError !== undefined) {
          const f = body.validationError;
          if (typeof f.message !== "string" || f.message === "") throw new BodyError(400, "message must be a text");
          if (f.field !== undefined && typeof f.field !== "string") throw new BodyError(400, "field must be a text");
          const p2 = pathOf(f.path);
          state.validationErrors = state.validationErrors.filter((x) => x.path !== p2);
          state.validationErrors.push({ path: p2, message: f.message, field: f.field, remaining: count(f.count) });
        }
        return sendJson(res, 200, { serviceErrors: state.serviceErrors, validationErrors: state.validationErrors });
      }
      case "GET /__sandbox/claims": {
        // Every claim held, in the order they were begun: a client that began two has two here.
        const claims = [...state.claims.values()].map(({ id: _id, ...rest }) => rest);
        return sendJson(res, 200, { claims, gate: state.gate });
      }
      case "GET /__sandbox/claim": {
        const id = cookieOf(req);
        const claim = (id && state.claims.get(id)) || (state.latest ? state.claims.get(state.latest) : undefined);
        if (!claim) return sendJson(res, 404, { error: "no claim yet: pass the gate first" });
        const { id: _id, ...rest } = claim;
        return sendJson(res, 200, { ...rest, gate: state.gate });
      }
      default:
        return sendJson(res, 404, { error: `no control ${route}` });
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Pages

  async function pageRequest(req: IncomingMessage, res: ServerResponse, p: string, claim: Claim): Promise<void> {
    const method = req.method === "HEAD" ? "GET" : req.method;
    if (method !== "GET" && method !== "POST") return send(res, 405, "Method not allowed", "text/plain; charset=utf-8", { Allow: "GET, POST" });
    const found = findPage(p);
    const ctx: Ctx = { claim, config: state.config, id: found?.id, path: p, values: {}, now: now() };
    if (!found || (found.page.exists && !found.page.exists(ctx))) {
      // Drain any body so the connection stays usable.
      if (method === "POST") await readBody(req, MULTIPART_LIMIT).catch(() => undefined);
      return notFound(res);
    }
    const page = found.page;
    if (method === "GET") {
      if (takeServiceError(p, "GET")) return serviceError(res);
      const to = page.redirect?.(ctx);
      if (to) return redirect(res, to);
      ctx.values = page.noPrefill ? {} : claim.answers[p] ?? page.prefill?.(ctx) ?? {};
      return send(res, 200, renderPage(page, ctx, { enhancedUpload: state.config.enhancedFileUpload }));
    }
    if (page.noForm) {
      await readBody(req, FORM_LIMIT).catch(() => undefined);
      return send(res, 405, "Method not allowed", "text/plain; charset=utf-8", { Allow: "GET" });
    }
    const type = String(req.headers["content-type"] ?? "").toLowerCase();
    let values: Values;
    let files: UploadedFile[] = [];
    if (type.startsWith("multipart/form-data")) {
      const parsed = parseMultipart(await readBody(req, MULTIPART_LIMIT), String(req.headers["content-type"]));
      values = parsed.values;
      files = parsed.files;
    } else if (type === "" || type.startsWith("application/x-www-form-urlencoded")) {
      values = parseUrlEncoded((await readBody(req, FORM_LIMIT)).toString("utf8"));
    } else {
      await readBody(req, FORM_LIMIT);
      throw new BodyError(415, "Forms are sent as application/x-www-form-urlencoded or multipart/form-data");
    }
    if (takeServiceError(p, "POST")) {
      claim.posts.push({ path: p, outcome: "service-error" });
      return serviceError(res);
    }
    ctx.values = values;
    const errors = checkPost(page, ctx, files);
    if (Object.keys(errors).length > 0) {
      claim.posts.push({ path: p, outcome: "invalid" });
      // The page again with its errors, as a normal page (a browser logs no failed load for it).
      return send(res, 200, renderPage(page, ctx, { errors, enhancedUpload: state.config.enhancedFileUpload }));
    }
    claim.posts.push({ path: p, outcome: "accepted" });
    // Every field posted is kept verbatim by name, buttons' own values included.
    if (Object.keys(values).length > 0) claim.answers[p] = values;
    recordVisit(claim, page.path, ctx.id, values);
    if (page.multipart) {
      const f = files.find((x) => x.field === "file" && x.filename !== "")!;
      claim.uploads.push({
        id: ctx.id!,
        name: uploadName(f.filename),
        type: f.type,
        size: f.data.length,
        sha256: createHash("sha256").update(f.data).digest("hex"),
      });
      claim.uploadSlots = claim.uploadSlots.filter((s) => s !== ctx.id);
    }
    if (page.section && claim.sections[page.section] !== "Completed") claim.sections[page.section] = "In progress";
    return redirect(res, page.next(ctx));
  }

  function checkPost(page: PageDef, ctx: Ctx, files: UploadedFile[]): Errors {
    // A fault names a page's own address or its pattern (`/health-information/upload/:id/file`).
    const forced = state.validationErrors.find((x) => (x.path === ctx.path || x.path === page.path) && x.remaining > 0);
    if (forced) {
      forced.remaining--;
      const key = forced.field ?? fieldsOf(page, ctx)[0]?.name ?? "continue-button";
      return { [key]: forced.message };
    }
    const errors = { ...validateFields(fieldsOf(page, ctx), ctx.values, ctx), ...(page.validate?.(ctx) ?? {}) };
    if (page.multipart) {
      const problem = checkUpload(files);
      if (problem) errors.file = problem;
    }
    return errors;
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const raw = req.url ?? "/";
    const p = raw.split(/[?#]/)[0] || "/";
    try {
      if ((req.method === "GET" || req.method === "HEAD") && staticFile(p, res)) return;
      if (p.startsWith("/__sandbox/")) return await control(req, res, p);
      if (p === GATE_PATH) return await gate(req, res);
      const id = cookieOf(req);
      if (id !== null && state.endedSessions.has(id)) {
        if (req.method === "POST") await readBody(req, MULTIPART_LIMIT).catch(() => undefined);
        if (p === SESSION_ENDED_PATH) return sessionEnded(req, res);
        return redirect(res, SESSION_ENDED_PATH);
      }
      const claim = id ? state.claims.get(id) : undefined;
      if (!claim) {
        if (req.method === "POST") await readBody(req, MULTIPART_LIMIT).catch(() => undefined);
        return noAccess(res);
      }
      state.latest = claim.id;
      return await pageRequest(req, res, p, claim);
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof BodyError) {
        if (p.startsWith("/__sandbox/")) return sendJson(res, err.status, { error: err.message });
        const title =
          err.status === 413 ? "The request is too large" : err.status === 415 ? "The form was sent in a way this service does not take" : "Sorry, the request could not be read";
        return send(res, err.status, renderMessage({ title, paragraphs: [err.message] }), undefined, { Connection: "close" });
      }
      process.stderr.write(`claim service sandbox: ${err instanceof Error ? err.stack : String(err)}\n`);
      return serviceError(res);
    }
  }

  const server = createServer((req, res) => {
    void handle(req, res);
  });
  server.headersTimeout = 20_000;
  server.requestTimeout = 60_000;
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? DEFAULT_PORT, "127.0.0.1", () => {
      server.off("error", reject);
      const { port } = server.address() as AddressInfo;
      origin = `http://127.0.0.1:${port}`;
      resolve({
        origin,
        server,
        close: () =>
          new Promise<void>((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    });
  });
}
