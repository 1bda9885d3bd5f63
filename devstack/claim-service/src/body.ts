// Request bodies: a size-limited reader, a flat URL-encoded parser that keeps every field name
// verbatim ("address[address1]", "eeaQuestion[]"), and a small multipart/form-data parser.
import type { IncomingMessage } from "node:http";
import type { Values } from "./claim";

export class BodyError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

/** Reads the whole body; over `limit` bytes the rest is drained and a 413 error raised. */
export function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"]);
    let size = 0;
    let tooBig = Number.isFinite(declared) && declared > limit;
    const chunks: Buffer[] = [];
    // Past this much a sender is not drained any longer: the connection is cut.
    const drainLimit = Math.max(limit * 4, 64 * 1024 * 1024);
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) tooBig = true;
      if (tooBig) {
        chunks.length = 0;
        if (size > drainLimit) req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => (tooBig ? reject(new BodyError(413, "The request is too large")) : resolve(Buffer.concat(chunks))));
    req.on("error", () => reject(new BodyError(400, "The request could not be read")));
    req.on("aborted", () => reject(new BodyError(400, "The request was cut short")));
  });
}

function add(values: Values, name: string, value: string): void {
  const old = values[name];
  if (old === undefined) values[name] = value;
  else if (Array.isArray(old)) old.push(value);
  else values[name] = [old, value];
}

/** Parses "a=1&b=2" into a record; a name given twice gives a list. */
export function parseUrlEncoded(text: string): Values {
  const values: Values = Object.create(null);
  if (text === "") return values;
  for (const pair of text.split("&")) {
    if (pair === "") continue;
    const eq = pair.indexOf("=");
    const rawName = eq < 0 ? pair : pair.slice(0, eq);
    const rawValue = eq < 0 ? "" : pair.slice(eq + 1);
    let name: string;
    let value: string;
    try {
      name = decodeURIComponent(rawName.replace(/\+/g, " "));
      value = decodeURIComponent(rawValue.replace(/\+/g, " "));
    } catch {
      throw new BodyError(400, "The form data is not valid");
    }
    if (name === "__proto__") continue;
    add(values, name, value);
  }
  return values;
}

export interface UploadedFile {
  field: string;
  filename: string;
  type: string;
  data: Buffer;
}

/** Parses a multipart/form-data body; text parts become values, file parts files. */
export function parseMultipart(body: Buffer, contentType: string): { values: Values; files: UploadedFile[] } {
  const m = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType);
  if (!m) throw new BodyError(400, "The form data has no boundary");
  const boundary = Buffer.from(`--${m[1] ?? m[2]}`);
  const values: Values = Object.create(null);
  const files: UploadedFile[] = [];
  let pos = body.indexOf(boundary);
  if (pos < 0) throw new BodyError(400, "The form data is not valid");
  for (;;) {
    pos += boundary.length;
    if (body.subarray(pos, pos + 2).toString() === "--") break; // closing boundary
    if (body.subarray(pos, pos + 2).toString() !== "\r\n") throw new BodyError(400, "The form data is not valid");
    pos += 2;
    const headEnd = body.indexOf("\r\n\r\n", pos);
    if (headEnd < 0) throw new BodyError(400, "The form data is not valid");
    const head = body.subarray(pos, headEnd).toString("utf8");
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), boundary]), headEnd + 4);
    if (next < 0) throw new BodyError(400, "The form data is not valid");
    const data = body.subarray(headEnd + 4, next);
    const disposition = /^content-disposition:\s*form-data(.*)$/im.exec(head);
    if (!disposition) throw new BodyError(400, "The form data is not valid");
    const name = /;\s*name="([^"]*)"/i.exec(disposition[1])?.[1];
    const filename = /;\s*filename="([^"]*)"/i.exec(disposition[1])?.[1];
    if (name === undefined || name === "__proto__") throw new BodyError(400, "The form data is not valid");
    if (filename !== undefined) {
      const type = /^content-type:\s*(.+)$/im.exec(head)?.[1].trim() ?? "application/octet-stream";
      files.push({ field: name, filename, type, data: Buffer.from(data) });
    } else {
      add(values, name, data.toString("utf8"));
    }
    pos = next + 2;
  }
  return { values, files };
}
