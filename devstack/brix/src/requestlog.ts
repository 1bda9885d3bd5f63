// Log of every request to the API listener, preflights included, with secrets masked.
import { createHash } from "node:crypto";
import type { IncomingMessage } from "node:http";

export interface LogEntry {
  time: string;
  method: string;
  path: string;
  headers: Record<string, string>;
  /** The body text as received, with the values of secret members masked. */
  body: string;
  /** The reply's status; null when the connection was dropped without a reply. */
  status: number | null;
}

export const MASK = "***";
const SECRET_MEMBER =
  /("(?:password|newPassword|code)"\s*:\s*)("(?:[^"\\]|\\.)*"|-?\d[\d.eE+-]*|true|false|null|\{[^{}]*\}|\[[^\[\]]*\])/g;

/**
 * Masks the values of the members "password", "newPassword" and "code" in a JSON text, keeping every
 * key and their order. Works on the raw text, so a malformed body is masked as well as it can be.
 */
export function maskSecrets(text: string): string {
  return text.replace(SECRET_MEMBER, (_m, key: string) => `${key}"${MASK}"`);
}

/**
 * A session token is a secret too: the log keeps only a short fingerprint of it (the first 12 hex
 * digits of its SHA-256), enough to tell tokens apart.
 */
export function maskAuthorization(value: string): string {
  const match = /^Bearer (.+)$/s.exec(value);
  if (!match) return MASK;
  const fingerprint = createHash("sha256").update(match[1], "utf8").digest("hex").slice(0, 12);
  return `Bearer ${MASK}${fingerprint}`;
}

export class RequestLog {
  private entries: LogEntry[] = [];
  /** Oldest entries are dropped beyond this many. */
  constructor(private readonly limit = 5000) {}

  begin(req: IncomingMessage, now: number): LogEntry {
    const headers: Record<string, string> = {};
    for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) {
      const name = req.rawHeaders[i].toLowerCase();
      let value = req.rawHeaders[i + 1];
      if (name === "authorization") value = maskAuthorization(value);
      if (name === "cookie") value = MASK;
      headers[name] = name in headers ? `${headers[name]}, ${value}` : value;
    }
    const entry: LogEntry = {
      time: new Date(now).toISOString(),
      method: req.method ?? "",
      path: req.url ?? "",
      headers,
      body: "",
      status: null,
    };
    this.entries.push(entry);
    if (this.entries.length > this.limit) this.entries.shift();
    return entry;
  }

  setBody(entry: LogEntry, body: string): void {
    entry.body = maskSecrets(body);
  }

  finish(entry: LogEntry, status: number | null): void {
    entry.status = status;
  }

  list(): LogEntry[] {
    return this.entries;
  }

  clear(): void {
    this.entries = [];
  }
}
