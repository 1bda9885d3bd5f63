import type { IncomingMessage, ServerResponse } from "node:http";

/** Largest request body accepted, in bytes. */
export const MAX_BODY_BYTES = 64 * 1024;

/** A refusal that is answered as `{"error": message}` with the given status. */
export class HttpError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

/**
 * Reads the whole body as UTF-8 text. Bodies over the limit are refused with 413; the rest of an
 * oversized upload is drained so the reply still reaches the caller.
 */
export function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<string> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"]);
    const chunks: Buffer[] = [];
    let size = 0;
    let tooLarge = Number.isFinite(declared) && declared > limit;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) tooLarge = true;
      if (!tooLarge) chunks.push(chunk);
    });
    req.on("end", () => {
      if (tooLarge) reject(new HttpError(413, `Request body is too large (limit ${limit} bytes)`));
      else resolve(Buffer.concat(chunks).toString("utf8"));
    });
    req.on("error", reject);
  });
}

/** Parses a JSON body. An empty body is no body at all (null). */
export function parseJson(text: string): Json | undefined {
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text) as Json;
  } catch {
    throw new HttpError(400, "The request body is not valid JSON");
  }
}

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The body as a JSON object; anything else (no body, an array, a number) is refused. */
export function requireObject(body: Json | undefined): JsonObject {
  if (!isObject(body)) throw new HttpError(400, "The request body must be a JSON object");
  return body;
}

/** A text member; a missing member or one of another type is refused with a readable message. */
export function requireString(body: JsonObject, key: string, status = 400): string {
  const value = body[key];
  if (typeof value !== "string") throw new HttpError(status, `"${key}" must be a text`);
  return value;
}

export function optionalString(body: JsonObject, key: string, status = 400): string | undefined {
  if (!(key in body) || body[key] === null) return undefined;
  return requireString(body, key, status);
}

export function sendJson(
  res: ServerResponse,
  status: number,
  body: unknown,
  headers: Record<string, string> = {},
): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
  });
  res.end(text);
}

export function sendEmpty(res: ServerResponse, status: number, headers: Record<string, string> = {}): void {
  res.writeHead(status, { ...headers, "Cache-Control": "no-store" });
  res.end();
}

export function sendError(res: ServerResponse, status: number, message: string, headers: Record<string, string> = {}): void {
  sendJson(res, status, { error: message }, headers);
}
