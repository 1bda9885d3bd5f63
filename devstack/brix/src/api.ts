// The "/api/mobile/" endpoints, as the app's back-end client calls them.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { ApiContext } from "./context";
import { answersFixture, findPractice, searchPractices } from "./fixtures";
import {
  HttpError,
  isObject,
  parseJson,
  requireObject,
  requireString,
  sendEmpty,
  sendError,
  sendJson,
  type Json,
  type JsonObject,
} from "./http";
import {
  CODE_INTERVAL_MS,
  CODE_LIFETIME_MS,
  CODE_MAX_WRONG_TRIES,
  RING_MS,
  SIGN_IN_MAX_TRIES,
  SIGN_IN_WINDOW_MS,
  hashPassword,
  hashToken,
  isUkMobile,
  emptyClaim,
  newCode,
  newId,
  normalisePhone,
  sameText,
  verifyPassword,
  type Account,
  type Address,
  type Claim,
  type PendingCode,
} from "./store";

export const API_PREFIX = "/api/mobile/";
export const TEXTS = {
  notFound: "Not found",
  methodNotAllowed: "Method not allowed",
  sessionEnded: "Your session has ended. Sign in again.",
  signInRefused: "That mobile number or password isn’t right.",
  signInThrottled: "Too many tries. Wait 15 minutes, then try again.",
  codeWrong: "That code isn’t right. Check the text message and try again.",
  codeExpired: "That code has expired. Ask for a new one.",
  codeTooManyTries: "Too many wrong codes. Ask for a new one.",
  codeTooSoon: "We’ve just sent a code. Wait 30 seconds before asking for another.",
  phoneTaken: "That mobile number already has an account. Sign in instead.",
  unknownAccount: "We couldn’t find that sign-up. Start again.",
  devOnly: "Developer tools are for developer accounts only",
  answersNotReady: "Your answers aren’t ready yet",
  niNumberFormat: "Enter a National Insurance number in the right format, like QQ 12 34 56 C",
  jsonOnly: "The request body must be JSON, sent with the Content-Type application/json",
  liveTarget: "This account fills in the live claim service, so it can’t be given test answers",
} as const;

interface Request {
  req: IncomingMessage;
  body: Json | undefined;
  query: URLSearchParams;
}

type Reply = { status: number; body?: unknown };
type Handler = (ctx: ApiContext, request: Request) => Promise<Reply> | Reply;
type SessionHandler = (ctx: ApiContext, request: Request, account: Account) => Promise<Reply> | Reply;

const ok = (body: unknown): Reply => ({ status: 200, body });
const noContent: Reply = { status: 204 };
const refuse = (status: number, message: string): never => {
  throw new HttpError(status, message);
};

function iso(ms: number): string {
  return new Date(ms).toISOString();
}

// ---- sessions ----

function authenticate(ctx: ApiContext, req: IncomingMessage): Account {
  const header = req.headers.authorization ?? "";
  const match = /^Bearer (\S+)$/.exec(header);
  if (!match) refuse(401, TEXTS.sessionEnded);
  const key = hashToken(match![1]);
  const session = ctx.store.sessions.get(key);
  const now = ctx.config.now();
  if (!session) return refuse(401, TEXTS.sessionEnded);
  if (now - session.lastUsedAt > ctx.config.sessionIdleMs) {
    ctx.store.sessions.delete(key);
    refuse(401, TEXTS.sessionEnded);
  }
  const account = ctx.store.accounts.get(session.phone);
  if (!account || account.status !== "active") {
    ctx.store.sessions.delete(key);
    return refuse(401, TEXTS.sessionEnded);
  }
  session.lastUsedAt = now;
  return account;
}

function withSession(handler: SessionHandler): Handler {
  return (ctx, request) => handler(ctx, request, authenticate(ctx, request.req));
}

function devOnly(handler: SessionHandler): Handler {
  return withSession((ctx, request, account) => {
    if (account.role !== "dev") refuse(403, TEXTS.devOnly);
    return handler(ctx, request, account);
  });
}

function sessionReply(ctx: ApiContext, account: Account): Reply {
  const token = ctx.store.openSession(account.phone, ctx.config.now());
  return ok({ leadRef: account.leadRef, sessionToken: token });
}

// ---- account record ----

export function accountView(account: Account): JsonObject {
  const view: JsonObject = {
    firstName: account.firstName,
    lastName: account.lastName,
    phone: account.phone,
    address: { ...account.address },
    leadRef: account.leadRef,
    role: account.role,
  };
  if (account.pipForm) view.pipForm = { ...account.pipForm };
  return view;
}

function checkName(value: string, message: string): void {
  if (value.trim() === "") refuse(400, message);
  if (value.length > 100) refuse(400, "Names must be 100 characters or fewer");
}

function checkPassword(password: string): void {
  if (password.length < 8) refuse(400, "Use at least 8 characters");
  if (password.length > 256) refuse(400, "Use 256 characters or fewer");
}

const ADDRESS_KEYS = ["line1", "line2", "city", "county", "postcode"] as const;

function parseAddress(value: Json | undefined): Address {
  if (!isObject(value)) return refuse(400, '"address" must be an object with line1, line2, city, county and postcode');
  const address = {} as Address;
  for (const key of ADDRESS_KEYS) {
    const part = value[key] ?? "";
    if (typeof part !== "string") refuse(400, `"address.${key}" must be a text`);
    if ((part as string).length > 200) refuse(400, "Address lines must be 200 characters or fewer");
    address[key] = part as string;
  }
  if (address.postcode.trim().length > 10) refuse(400, "Enter a UK postcode");
  return address;
}

// ---- texted codes ----

function sendCode(ctx: ApiContext, phone: string, purpose: PendingCode["purpose"]): void {
  const now = ctx.config.now();
  const digits = newCode();
  ctx.store.codes.set(phone, { purpose, digits, sentAt: now, expiresAt: now + CODE_LIFETIME_MS, wrongTries: 0 });
  const text = `${digits} is your Quillory code. It expires in 10 minutes. Never share it.`;
  ctx.store.outbox.push({ phone, purpose, code: digits, text, sentAt: iso(now) });
  ctx.config.onText?.(phone, text);
}

/** Checks a typed code against the pending one; a right code is used up. */
function useCode(ctx: ApiContext, phone: string, purpose: PendingCode["purpose"], typed: string): void {
  const pending = ctx.store.codes.get(phone);
  if (!pending || pending.purpose !== purpose) return refuse(400, TEXTS.codeWrong);
  if (ctx.config.now() > pending.expiresAt) {
    ctx.store.codes.delete(phone);
    refuse(400, TEXTS.codeExpired);
  }
  if (pending.wrongTries >= CODE_MAX_WRONG_TRIES) refuse(429, TEXTS.codeTooManyTries);
  if (!sameText(typed.trim(), pending.digits)) {
    pending.wrongTries++;
    refuse(pending.wrongTries >= CODE_MAX_WRONG_TRIES ? 429 : 400, pending.wrongTries >= CODE_MAX_WRONG_TRIES ? TEXTS.codeTooManyTries : TEXTS.codeWrong);
  }
  ctx.store.codes.delete(phone);
}

// ---- handlers: account ----

async function signUp(ctx: ApiContext, { body }: Request): Promise<Reply> {
  const input = requireObject(body);
  const firstName = requireString(input, "firstName");
  const lastName = requireString(input, "lastName");
  const email = typeof input.email === "string" || input.email === undefined || input.email === null
    ? ((input.email as string | null | undefined) ?? "")
    : refuse(400, '"email" must be a text');
  const phoneTyped = requireString(input, "phone");
  const password = requireString(input, "password");
  checkName(firstName, "Enter your first name");
  checkName(lastName, "Enter your surname");
  const trimmedEmail = email.trim();
  if (trimmedEmail !== "" && (!/^\S+@\S+\.\S+$/.test(trimmedEmail) || trimmedEmail.length > 254)) refuse(400, "Enter a valid email address");
  const phone = normalisePhone(phoneTyped);
  if (!isUkMobile(phone)) refuse(400, "Enter a UK mobile number starting 07");
  checkPassword(password);

  const existing = ctx.store.accounts.get(phone);
  if (existing?.status === "active") refuse(409, TEXTS.phoneTaken);
  const passwordHash = await hashPassword(password, ctx.config.scryptCost);
  // The number may have become active while the hash was worked out.
  if (ctx.store.accounts.get(phone)?.status === "active") refuse(409, TEXTS.phoneTaken);

  const account: Account = {
    accountId: newId(),
    status: "pending",
    firstName,
    lastName,
    email: trimmedEmail,
    phone,
    address: { line1: "", line2: "", city: "", county: "", postcode: "" },
    passwordHash,
    role: "claimant",
    leadRef: ctx.store.leads.get(phone) ?? null,
    pipForm: { origin: ctx.config.formOrigin, accessKey: ctx.config.formAccessKey },
  };
  ctx.store.accounts.set(phone, account);
  // A new sign-up for a pending number replaces that sign-up. A code texted in the last 30 seconds
  // stays valid for it rather than sending another.
  const pending = ctx.store.codes.get(phone);
  const recent = pending?.purpose === "sign-up" && ctx.config.now() - pending.sentAt < CODE_INTERVAL_MS;
  if (!recent) sendCode(ctx, phone, "sign-up");
  ctx.store.lastCodeRequest.set(phone, ctx.config.now());
  return ok({ accountId: account.accountId });
}

function confirmPhone(ctx: ApiContext, { body }: Request): Reply {
  const input = requireObject(body);
  const accountId = requireString(input, "accountId");
  const code = requireString(input, "code");
  const account = ctx.store.accountById(accountId);
  if (!account || account.status !== "pending") return refuse(404, TEXTS.unknownAccount);
  useCode(ctx, account.phone, "sign-up", code);
  account.status = "active";
  ctx.store.claimFor(account.phone, ctx.config.callTopics);
  return sessionReply(ctx, account);
}

/**
 * Counts one sign-in try for a number before its password is checked, so that tries sent together
 * cannot all pass the limit while the slow hash runs. False when the number has no tries left.
 */
function countSignInTry(ctx: ApiContext, phone: string): boolean {
  const now = ctx.config.now();
  const recent = (ctx.store.signInTries.get(phone) ?? []).filter((t) => t > now - SIGN_IN_WINDOW_MS);
  const allowed = recent.length < SIGN_IN_MAX_TRIES;
  if (allowed) recent.push(now);
  ctx.store.signInTries.set(phone, recent);
  return allowed;
}

async function signIn(ctx: ApiContext, { body }: Request): Promise<Reply> {
  const input = requireObject(body);
  const phone = normalisePhone(requireString(input, "phone"));
  const password = requireString(input, "password");
  if (!countSignInTry(ctx, phone)) refuse(429, TEXTS.signInThrottled);
  const account = ctx.store.accounts.get(phone);
  // Hash even when there is no account, so the answer takes as long either way.
  const good = account
    ? await verifyPassword(password, account.passwordHash)
    : (await hashPassword(password, ctx.config.scryptCost), false);
  if (!account || !good || account.status !== "active") return refuse(401, TEXTS.signInRefused);
  // A good password wipes the tries counted so far, this one included.
  ctx.store.signInTries.delete(phone);
  return sessionReply(ctx, account);
}

function requestPasswordReset(ctx: ApiContext, { body }: Request): Reply {
  const input = requireObject(body);
  const phone = normalisePhone(requireString(input, "phone"));
  const now = ctx.config.now();
  // Limited per number whether or not it has an account, so the answer reveals nothing.
  const last = ctx.store.lastCodeRequest.get(phone);
  if (last !== undefined && now - last < CODE_INTERVAL_MS) refuse(429, TEXTS.codeTooSoon);
  ctx.store.lastCodeRequest.set(phone, now);
  if (ctx.store.accounts.get(phone)?.status === "active") sendCode(ctx, phone, "password-reset");
  return noContent;
}

async function resetPassword(ctx: ApiContext, { body }: Request): Promise<Reply> {
  const input = requireObject(body);
  const phone = normalisePhone(requireString(input, "phone"));
  const code = requireString(input, "code");
  const newPassword = requireString(input, "newPassword");
  const account = ctx.store.accounts.get(phone);
  if (!account || account.status !== "active") return refuse(400, TEXTS.codeWrong);
  useCodeChecked(ctx, phone, code, newPassword);
  account.passwordHash = await hashPassword(newPassword, ctx.config.scryptCost);
  ctx.store.revokeSessions(phone);
  ctx.store.signInTries.delete(phone);
  return sessionReply(ctx, account);
}

/** The password is checked first so that a short password does not use up the code. */
function useCodeChecked(ctx: ApiContext, phone: string, code: string, newPassword: string): void {
  const pending = ctx.store.codes.get(phone);
  if (pending && pending.purpose === "password-reset") checkPassword(newPassword);
  useCode(ctx, phone, "password-reset", code);
  checkPassword(newPassword);
}

function getAccount(_ctx: ApiContext, _r: Request, account: Account): Reply {
  return ok(accountView(account));
}

function updateAccount(_ctx: ApiContext, { body }: Request, account: Account): Reply {
  const input = requireObject(body);
  const firstName = requireString(input, "firstName");
  const lastName = requireString(input, "lastName");
  checkName(firstName, "Enter your first name");
  checkName(lastName, "Enter your surname");
  const address = parseAddress(input.address);
  account.firstName = firstName;
  account.lastName = lastName;
  account.address = address;
  return ok(accountView(account));
}

function deleteAccount(ctx: ApiContext, _r: Request, account: Account): Reply {
  ctx.store.deleteAccount(account.phone);
  return noContent;
}

function signOut(ctx: ApiContext, { req }: Request): Reply {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? "");
  if (match) ctx.store.sessions.delete(hashToken(match[1]));
  return noContent;
}

// ---- handlers: claim ----

function claimOf(ctx: ApiContext, account: Account): Claim {
  return ctx.store.claimFor(account.phone, ctx.config.callTopics);
}

function answerObject(ctx: ApiContext, _r: Request, account: Account): Reply {
  const claim = claimOf(ctx, account);
  if (claim.answers === null) refuse(404, TEXTS.answersNotReady);
  return ok({ answers: claim.answers });
}

function formFilled(ctx: ApiContext, { body, req }: Request, account: Account): Reply {
  const input = requireObject(body);
  requireString(input, "device");
  const now = iso(ctx.config.now());
  claimOf(ctx, account).formFilledAt = now;
  ctx.store.reports.push({ phone: account.phone, kind: "pip-form-filled", at: now, body: rawBody(req) });
  return noContent;
}

function formSubmitted(ctx: ApiContext, { req }: Request, account: Account): Reply {
  const now = iso(ctx.config.now());
  claimOf(ctx, account).submittedAt = now;
  ctx.store.reports.push({ phone: account.phone, kind: "pip-form-submitted", at: now, body: rawBody(req) });
  return noContent;
}

export function statusView(claim: Claim): JsonObject {
  const view: JsonObject = { stage: claim.stage };
  if (claim.stage === "in_progress") {
    view.completed = claim.completed;
    view.total = claim.total;
  }
  if (claim.dwpRegisteredAt) view.dwpRegisteredAt = claim.dwpRegisteredAt;
  if (claim.lastCallAt) view.lastCallAt = claim.lastCallAt;
  return view;
}

function pipStatus(ctx: ApiContext, _r: Request, account: Account): Reply {
  return ok(statusView(claimOf(ctx, account)));
}

function getNiNumber(ctx: ApiContext, _r: Request, account: Account): Reply {
  return ok({ niNumber: claimOf(ctx, account).niNumber });
}

/** Compact upper-case form of a National Insurance number, or null when it is not one. */
export function normaliseNiNumber(text: string): string | null {
  const compact = text.replace(/\s/g, "").toUpperCase();
  return /^[A-Z]{2}\d{6}[A-D]$/.test(compact) ? compact : null;
}

function putNiNumber(ctx: ApiContext, { body }: Request, account: Account): Reply {
  const input = requireObject(body);
  const typed = requireString(input, "niNumber", 422);
  const niNumber = normaliseNiNumber(typed);
  if (niNumber === null) refuse(422, TEXTS.niNumberFormat);
  claimOf(ctx, account).niNumber = niNumber;
  return ok({ niNumber });
}

function additionalInformation(ctx: ApiContext, _r: Request, account: Account): Reply {
  const claim = claimOf(ctx, account);
  return ok({ gp: claim.gp, adjustments: claim.adjustments });
}

function gpSearch({}: ApiContext, { query }: Request): Reply {
  const q = (query.get("q") ?? "").trim();
  if (q.length < 2) refuse(400, "Type at least 2 characters to search");
  if (q.length > 100) refuse(400, "Search for 100 characters or fewer");
  return ok({ practices: searchPractices(q, 20) });
}

function putGp(ctx: ApiContext, { body }: Request, account: Account): Reply {
  const input = requireObject(body);
  const odsCode = requireString(input, "odsCode", 422);
  const gpName = requireString(input, "gpName", 422);
  const lastSpokeToThem = requireString(input, "lastSpokeToThem", 422);
  const practice = findPractice(odsCode);
  if (!practice) refuse(422, "Choose your GP practice from the search results");
  if (gpName.length > 56) refuse(422, "Enter your GP’s name in 56 characters or fewer");
  if (lastSpokeToThem.trim() === "") refuse(422, "Enter when you last spoke to them");
  if (lastSpokeToThem.length > 50) refuse(422, "Enter when you last spoke to them in 50 characters or fewer");
  const gp = { gpName, surgery: practice!.surgery, postcode: practice!.postcode, phone: practice!.phone, lastSpokeToThem };
  claimOf(ctx, account).gp = gp;
  return ok({ gp });
}

export const ADJUSTMENT_DETAILS_MAX = 5000;

function putAdjustments(ctx: ApiContext, { body }: Request, account: Account): Reply {
  const input = requireObject(body);
  if (typeof input.needed !== "boolean") refuse(422, "Choose yes or no");
  const details = requireString(input, "details", 422);
  if (details.length > ADJUSTMENT_DETAILS_MAX) refuse(422, `Describe the adjustments in ${ADJUSTMENT_DETAILS_MAX} characters or fewer`);
  const adjustments = { needed: input.needed as boolean, details };
  claimOf(ctx, account).adjustments = adjustments;
  return ok({ adjustments });
}

function dwpRegistered(ctx: ApiContext, { req }: Request, account: Account): Reply {
  const claim = claimOf(ctx, account);
  const now = iso(ctx.config.now());
  if (claim.stage === "not_registered") claim.stage = "not_started";
  claim.dwpRegisteredAt ??= now;
  ctx.store.reports.push({ phone: account.phone, kind: "dwp-registered", at: now, body: rawBody(req) });
  return noContent;
}

function pipDial(ctx: ApiContext, { req }: Request, account: Account): Reply {
  const claim = claimOf(ctx, account);
  const now = ctx.config.now();
  switch (claim.stage) {
    case "not_registered":
      return refuse(409, "Tell us you’ve registered with DWP before asking for the call");
    case "ready":
      return refuse(409, "Your call is finished, so there’s no need to call again");
    case "not_started":
      if (claim.niNumber === null || claim.gp === null || claim.adjustments === null) {
        refuse(409, "Save your National Insurance number, GP and adjustments before asking for the call");
      }
      break;
    case "in_progress":
      if (now < claim.ringingUntil) refuse(429, "Marlo is already calling you. Wait a minute before asking again.");
      break;
  }
  if (claim.stage === "not_started") {
    claim.stage = "in_progress";
    claim.completed = 0;
    claim.total = ctx.config.callTopics;
  }
  claim.lastCallAt = iso(now);
  claim.ringingUntil = now + RING_MS;
  const conversationId = newId();
  ctx.store.reports.push({ phone: account.phone, kind: "pip-dial", at: claim.lastCallAt, body: rawBody(req), conversationId });
  return ok({ conversationId });
}

function devReset(ctx: ApiContext, _r: Request, account: Account): Reply {
  // Back to a claim that has not begun; the number of topics stays.
  ctx.store.claims.set(account.phone, emptyClaim(claimOf(ctx, account).total));
  ctx.store.reports = ctx.store.reports.filter((r) => r.phone !== account.phone);
  return noContent;
}

function devFill(ctx: ApiContext, _r: Request, account: Account): Reply {
  if (account.pipForm && account.pipForm.origin === ctx.config.liveOrigin) refuse(409, TEXTS.liveTarget);
  const claim = claimOf(ctx, account);
  const now = iso(ctx.config.now());
  claim.answers = answersFixture("complete");
  claim.answerObjectId = newId();
  claim.stage = "ready";
  claim.lastCallAt = now;
  claim.ringingUntil = 0;
  claim.dwpRegisteredAt ??= now;
  return ok({ answerObjectId: claim.answerObjectId });
}

// ---- routing ----

const ROUTES: Record<string, Partial<Record<string, Handler>>> = {
  "/api/mobile/account/sign-up": { POST: signUp },
  "/api/mobile/account/sign-up/confirm-phone": { POST: confirmPhone },
  "/api/mobile/account/sign-in": { POST: signIn },
  "/api/mobile/account/password-reset": { POST: requestPasswordReset },
  "/api/mobile/account/password-reset/confirm": { POST: resetPassword },
  "/api/mobile/account": { GET: withSession(getAccount), PATCH: withSession(updateAccount), DELETE: withSession(deleteAccount) },
  "/api/mobile/account/session": { DELETE: signOut },
  "/api/mobile/answer-object": { GET: withSession(answerObject) },
  "/api/mobile/pip-form-filled": { POST: withSession(formFilled) },
  "/api/mobile/pip-form-submitted": { POST: withSession(formSubmitted) },
  "/api/mobile/pip-status": { GET: withSession(pipStatus) },
  "/api/mobile/ni-number": { GET: withSession(getNiNumber), PUT: withSession(putNiNumber) },
  "/api/mobile/pip-additional-information": { GET: withSession(additionalInformation) },
  "/api/mobile/pip-additional-information/gp-search": { GET: withSession(gpSearch) },
  "/api/mobile/pip-additional-information/gp": { PUT: withSession(putGp) },
  "/api/mobile/pip-additional-information/adjustments": { PUT: withSession(putAdjustments) },
  "/api/mobile/dwp-registered": { POST: withSession(dwpRegistered) },
  "/api/mobile/pip-dial": { POST: withSession(pipDial) },
  "/api/mobile/pip-dev-tools/reset": { POST: devOnly(devReset) },
  "/api/mobile/pip-dev-tools/fill-answer-object": { POST: devOnly(devFill) },
};

export const ENDPOINT_PATHS = Object.keys(ROUTES);

/** Whether a Content-Type header names JSON ("application/json", parameters such as charset allowed). */
function isJsonType(header: string | undefined): boolean {
  return (header ?? "").split(";")[0].trim().toLowerCase() === "application/json";
}

const rawBodies = new WeakMap<IncomingMessage, string>();
function rawBody(req: IncomingMessage): string {
  return rawBodies.get(req) ?? "";
}

function corsHeaders(ctx: ApiContext, req: IncomingMessage): Record<string, string> {
  const origin = req.headers.origin;
  const headers: Record<string, string> = { Vary: "Origin" };
  if (origin && ctx.config.allowOrigins.has(origin)) headers["Access-Control-Allow-Origin"] = origin;
  return headers;
}

export async function handleApi(
  ctx: ApiContext,
  req: IncomingMessage,
  res: ServerResponse,
  body: string,
  bodyError: HttpError | undefined,
): Promise<void> {
  rawBodies.set(req, body);
  const cors = corsHeaders(ctx, req);
  for (const [name, value] of Object.entries(cors)) res.setHeader(name, value);
  const method = req.method ?? "GET";
  let url: URL;
  try {
    url = new URL(req.url ?? "/", "http://127.0.0.1");
  } catch {
    return sendError(res, 400, "Bad request", cors);
  }
  const path = url.pathname;

  const fault = ctx.faults.take(method, path);
  if (fault) {
    switch (fault.kind) {
      case "drop":
        req.socket.destroy();
        return;
      case "delay":
        await ctx.faults.sleep(fault.delayMs);
        if (res.destroyed) return;
        break;
      case "status":
        return sendJson(res, fault.status, fault.body, cors);
      case "error-null":
        return sendJson(res, fault.status, { error: null }, cors);
      case "error-empty":
        return sendJson(res, fault.status, { error: "" }, cors);
      case "html": {
        const html = `<html><head><title>${fault.status} Bad Gateway</title></head><body><h1>${fault.status} Bad Gateway</h1></body></html>`;
        res.writeHead(fault.status, { ...cors, "Content-Type": "text/html; charset=utf-8", "Content-Length": Buffer.byteLength(html) });
        res.end(html);
        return;
      }
      case "empty":
        res.writeHead(fault.status, { ...cors, "Content-Length": 0 });
        res.end();
        return;
    }
  }

  if (method === "OPTIONS" && path.startsWith(API_PREFIX)) {
    return sendEmpty(res, 204, {
      ...cors,
      "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE",
      "Access-Control-Allow-Headers": "Content-Type, Authorization",
      "Access-Control-Max-Age": "600",
    });
  }
  const route = ROUTES[path];
  if (!route) return sendError(res, 404, TEXTS.notFound, cors);
  const handler = route[method];
  if (!handler) return sendError(res, 405, TEXTS.methodNotAllowed, { ...cors, Allow: Object.keys(route).join(", ") });
  if (bodyError) return sendError(res, bodyError.status, bodyError.message, cors);
  // Only JSON is read: a body of any other declared type (which a page can send without a preflight)
  // is refused before any handler sees it.
  if (body !== "" && !isJsonType(req.headers["content-type"])) return sendError(res, 415, TEXTS.jsonOnly, cors);
  try {
    // The body is parsed when a handler first reads it, after the session check, so a request
    // without a valid session gets 401 whatever its body holds.
    const request: Request = {
      req,
      query: url.searchParams,
      get body() {
        return parseJson(body);
      },
    };
    const reply = await handler(ctx, request);
    if (reply.status === 204) sendEmpty(res, 204, cors);
    else sendJson(res, reply.status, reply.body, cors);
  } catch (err) {
    if (err instanceof HttpError) return sendError(res, err.status, err.message, cors);
    throw err;
  }
}
