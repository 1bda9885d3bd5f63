// The test control surface: seeds accounts, moves claims and calls on, queues faults and shows the
// request log, the outbox of texted codes and the form reports. It answers only on its own
// loopback listener, sends no CORS headers and refuses anything a web page could send it.
import type { IncomingMessage, ServerResponse } from "node:http";
import { TEXTS, accountView, statusView } from "./api";
import { answersFrom, applyClaimPatch } from "./claimpatch";
import type { ApiContext } from "./context";
import { parseFault } from "./faults";
import { HttpError, isObject, parseJson, requireObject, sendEmpty, sendError, sendJson, type Json, type JsonObject } from "./http";
import { addAccount, loadSeeds, parseFormTarget, parseLeadRef, parseRole } from "./seeds";
import { newId, normalisePhone, type Account, type Report } from "./store";

type Reply = { status: number; body?: unknown };
type Handler = (ctx: ApiContext, body: Json | undefined, params: string[], query: URLSearchParams) => Promise<Reply> | Reply;

const ok = (body: unknown): Reply => ({ status: 200, body });

function accountFor(ctx: ApiContext, phoneParam: string): Account {
  const account = ctx.store.accounts.get(normalisePhone(phoneParam));
  if (!account) throw new HttpError(404, `No account for ${phoneParam}`);
  return account;
}

function claimReply(ctx: ApiContext, account: Account): Reply {
  const claim = ctx.store.claimFor(account.phone, ctx.config.callTopics);
  return ok({
    status: statusView(claim),
    niNumber: claim.niNumber,
    gp: claim.gp,
    adjustments: claim.adjustments,
    answerObjectId: claim.answerObjectId,
  });
}

async function reset(ctx: ApiContext): Promise<Reply> {
  ctx.faults.clear();
  ctx.log.clear();
  await loadSeeds(ctx);
  return { status: 204 };
}

async function seedAccount(ctx: ApiContext, body: Json | undefined): Promise<Reply> {
  const { account, sessionToken } = await addAccount(ctx, requireObject(body));
  const reply: JsonObject = { account: accountView(account) };
  if (sessionToken) reply.sessionToken = sessionToken;
  return { status: 201, body: reply };
}

function patchClaim(ctx: ApiContext, body: Json | undefined, [phone]: string[]): Reply {
  const account = accountFor(ctx, phone);
  // Test answers never go to an account that fills in the live claim service.
  const answers = isObject(body) ? body.answers : undefined;
  if (answers !== undefined && answers !== null && account.pipForm?.origin === ctx.config.liveOrigin) throw new HttpError(409, TEXTS.liveTarget);
  applyClaimPatch(ctx.store.claimFor(account.phone, ctx.config.callTopics), requireObject(body));
  return claimReply(ctx, account);
}

function patchAccount(ctx: ApiContext, body: Json | undefined, [phone]: string[]): Reply {
  const account = accountFor(ctx, phone);
  const input = requireObject(body);
  const next = { ...account };
  for (const [key, value] of Object.entries(input)) {
    if (key === "role") next.role = parseRole(value);
    else if (key === "leadRef") next.leadRef = parseLeadRef(value);
    else if (key === "pipForm") next.pipForm = parseFormTarget(value);
    else throw new HttpError(400, `Unknown account member "${key}"`);
  }
  Object.assign(account, next);
  if (account.leadRef) ctx.store.leads.set(account.phone, account.leadRef);
  else ctx.store.leads.delete(account.phone);
  return ok({ account: accountView(account) });
}

function advanceCall(ctx: ApiContext, body: Json | undefined, [phone]: string[]): Reply {
  const account = accountFor(ctx, phone);
  const claim = ctx.store.claimFor(account.phone, ctx.config.callTopics);
  if (claim.stage !== "in_progress") throw new HttpError(409, `The call is not in progress (stage ${claim.stage})`);
  const input = requireObject(body);
  const completed = input.completed;
  if (typeof completed !== "number" || !Number.isInteger(completed) || completed < 0 || completed > claim.total) {
    throw new HttpError(400, `"completed" must be a whole number from 0 to ${claim.total}`);
  }
  claim.completed = completed;
  claim.ringingUntil = 0;
  return claimReply(ctx, account);
}

function finishCall(ctx: ApiContext, body: Json | undefined, [phone]: string[]): Reply {
  const account = accountFor(ctx, phone);
  const claim = ctx.store.claimFor(account.phone, ctx.config.callTopics);
  if (claim.stage !== "in_progress") throw new HttpError(409, `The call is not in progress (stage ${claim.stage})`);
  const input = body === undefined ? {} : requireObject(body);
  if (account.pipForm?.origin === ctx.config.liveOrigin) throw new HttpError(409, TEXTS.liveTarget);
  claim.answers = answersFrom(input.answers ?? "complete");
  claim.answerObjectId = newId();
  claim.completed = claim.total;
  claim.stage = "ready";
  claim.ringingUntil = 0;
  return claimReply(ctx, account);
}

function addFault(ctx: ApiContext, body: Json | undefined): Reply {
  const fault = parseFault(body);
  ctx.faults.add(fault);
  return { status: 201, body: { fault } };
}

function outbox(ctx: ApiContext, _b: Json | undefined, _p: string[], query: URLSearchParams): Reply {
  const phone = query.get("phone");
  const wanted = phone === null ? undefined : normalisePhone(phone);
  const messages = ctx.store.outbox.filter((m) => wanted === undefined || m.phone === wanted).reverse();
  return ok({ messages });
}

type ReportEntry = Pick<Report, "at" | "body" | "conversationId">;
const REPORT_GROUPS: Record<Report["kind"], "filled" | "submitted" | "registered" | "dials"> = {
  "pip-form-filled": "filled",
  "pip-form-submitted": "submitted",
  "dwp-registered": "registered",
  "pip-dial": "dials",
};

function reports(ctx: ApiContext, _b: Json | undefined, _p: string[], query: URLSearchParams): Reply {
  const phone = query.get("phone");
  const wanted = phone === null ? undefined : normalisePhone(phone);
  const byPhone: Record<string, Record<"filled" | "submitted" | "registered" | "dials", ReportEntry[]>> = {};
  for (const r of ctx.store.reports) {
    if (wanted !== undefined && r.phone !== wanted) continue;
    const group = (byPhone[r.phone] ??= { filled: [], submitted: [], registered: [], dials: [] });
    const entry: ReportEntry = { at: r.at, body: r.body };
    if (r.conversationId !== undefined) entry.conversationId = r.conversationId;
    group[REPORT_GROUPS[r.kind]].push(entry);
  }
  return ok({ reports: byPhone });
}

const ROUTES: { pattern: RegExp; methods: Partial<Record<string, Handler>> }[] = [
  { pattern: /^\/__standin\/reset$/, methods: { POST: reset } },
  { pattern: /^\/__standin\/accounts$/, methods: { POST: seedAccount } },
  { pattern: /^\/__standin\/accounts\/([^/]+)\/claim$/, methods: { PATCH: patchClaim } },
  { pattern: /^\/__standin\/accounts\/([^/]+)$/, methods: { PATCH: patchAccount } },
  { pattern: /^\/__standin\/call\/([^/]+)\/advance$/, methods: { POST: advanceCall } },
  { pattern: /^\/__standin\/call\/([^/]+)\/finish$/, methods: { POST: finishCall } },
  { pattern: /^\/__standin\/faults$/, methods: { POST: addFault } },
  {
    pattern: /^\/__standin\/requests$/,
    methods: {
      GET: (ctx) => ok({ requests: ctx.log.list() }),
      DELETE: (ctx) => {
        ctx.log.clear();
        return { status: 204 };
      },
    },
  },
  { pattern: /^\/__standin\/outbox$/, methods: { GET: outbox } },
  { pattern: /^\/__standin\/reports$/, methods: { GET: reports } },
];

/** Only loopback names with this listener's port: a page on another name (DNS rebinding) is refused. */
function hostAllowed(req: IncomingMessage): boolean {
  const host = req.headers.host ?? "";
  const port = req.socket.localPort;
  return host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}

export async function handleControl(ctx: ApiContext, req: IncomingMessage, res: ServerResponse, body: string): Promise<void> {
  // Browsers put an Origin on every cross-site POST and on CORS requests; tools and tests do not.
  if (req.headers.origin !== undefined || !hostAllowed(req)) {
    return sendError(res, 403, "The control surface takes requests from local tools only");
  }
  let url: URL;
  try {
    url = new URL(req.url ?? "/", "http://127.0.0.1");
  } catch {
    return sendError(res, 400, "Bad request");
  }
  const method = req.method ?? "GET";
  for (const route of ROUTES) {
    const match = route.pattern.exec(url.pathname);
    if (!match) continue;
    const handler = route.methods[method];
    if (!handler) return sendError(res, 405, "Method not allowed", { Allow: Object.keys(route.methods).join(", ") });
    try {
      const params = match.slice(1).map((p) => decodeURIComponent(p));
      const reply = await handler(ctx, parseJson(body), params, url.searchParams);
      if (reply.status === 204) return sendEmpty(res, 204);
      return sendJson(res, reply.status, reply.body);
    } catch (err) {
      if (err instanceof HttpError) return sendError(res, err.status, err.message);
      if (err instanceof URIError) return sendError(res, 400, "Bad escape in the path");
      throw err;
    }
  }
  return sendError(res, 404, "Not found");
}

