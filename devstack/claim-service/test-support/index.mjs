// Starts the built sandbox claim service as a child process on a free port for a test, with helpers
// for its control surface. stop() always ends the process; a process still running when the test
// runner exits is ended too.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import { request } from 'node:http';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const PACKAGE_DIR = join(dirname(fileURLToPath(import.meta.url)), '..');
export const MAIN_JS = join(PACKAGE_DIR, 'dist', 'main.js');

/** Builds the server when no build exists yet. */
export function ensureBuilt() {
  if (existsSync(MAIN_JS)) return;
  execFileSync(process.execPath, [join(PACKAGE_DIR, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', 'tsconfig.json'], {
    cwd: PACKAGE_DIR,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
}

/** One HTTP exchange with no Origin header; resolves with status, headers and text. */
export function call(origin, method, path, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
    const h = { ...headers };
    if (data !== undefined) {
      h['Content-Length'] = String(Buffer.byteLength(data));
      if (!h['Content-Type'] && typeof body === 'object' && !Buffer.isBuffer(body)) h['Content-Type'] = 'application/json';
    }
    const req = request(`${origin}${path}`, { method, headers: h, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.setTimeout(15000, () => req.destroy(new Error(`${method} ${path} timed out`)));
    req.on('error', reject);
    if (data !== undefined) req.write(data);
    req.end();
  });
}

async function json(origin, method, path, body) {
  const res = await call(origin, method, path, body === undefined ? {} : { body });
  if (res.status >= 400) throw new Error(`${method} ${path}: ${res.status} ${res.text}`);
  return res.text ? JSON.parse(res.text) : undefined;
}

const running = new Set();
process.once('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

/**
 * Starts the sandbox. Options: port (default 0, a free port), accessKey (default a random key),
 * startTimeoutMs (default 15000).
 */
export async function startSandbox(options = {}) {
  ensureBuilt();
  const accessKey = options.accessKey ?? randomBytes(12).toString('hex');
  const child = spawn(process.execPath, [MAIN_JS, '--port', String(options.port ?? 0)], {
    cwd: PACKAGE_DIR,
    env: { ...process.env, SANDBOX_ACCESS_KEY: accessKey },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  running.add(child);
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => { running.delete(child); resolve({ code, signal }); }));

  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  };

  let origin;
  try {
    origin = await new Promise((resolve, reject) => {
      const lines = createInterface({ input: child.stdout });
      const timer = setTimeout(() => reject(new Error(`the sandbox did not start in time\n${stderr}`)), options.startTimeoutMs ?? 15000);
      lines.once('line', (line) => {
        clearTimeout(timer);
        try {
          resolve(JSON.parse(line).origin);
        } catch {
          reject(new Error(`unexpected first line from the sandbox: ${line}`));
        }
      });
      exited.then(({ code }) => { clearTimeout(timer); reject(new Error(`the sandbox ended (exit ${code})\n${stderr}`)); });
    });
  } catch (err) {
    await stop();
    throw err;
  }
  child.stdout.resume();

  return {
    origin,
    accessKey,
    pid: child.pid,
    /** Forgets every claim, setting and fault. */
    reset: () => json(origin, 'POST', '/__sandbox/reset', {}),
    /** Ends every session known now: their claims stay, but their pages lead to "Your session has ended". */
    endSessions: () => json(origin, 'POST', '/__sandbox/end-sessions', {}),
    /** Changes settings: onlineDistricts, ninosWithAccount, failingAccountNumbers, upperCaseIds, enhancedFileUpload. */
    config: (settings) => json(origin, 'POST', '/__sandbox/config', settings),
    /** Arms faults: { serviceError: { path, count, method } } and/or { validationError: { path, message, field, count } }. */
    faults: (settings) => json(origin, 'POST', '/__sandbox/faults', settings),
    /** The claim of the given cookie ("sandbox_claim=…"), or of the claim used last. */
    async claim(cookie) {
      const res = await call(origin, 'GET', '/__sandbox/claim', cookie ? { headers: { Cookie: cookie } } : {});
      if (res.status !== 200) throw new Error(`GET /__sandbox/claim: ${res.status} ${res.text}`);
      return JSON.parse(res.text);
    },
    /** Every claim the sandbox holds, in the order they were begun. */
    async claims() {
      const res = await call(origin, 'GET', '/__sandbox/claims');
      if (res.status !== 200) throw new Error(`GET /__sandbox/claims: ${res.status} ${res.text}`);
      return JSON.parse(res.text).claims;
    },
    /** Passes the gate like the app's gate script and gives the cookie to send with plain HTTP requests. */
    async passGate() {
      const res = await call(origin, 'POST', '/sandbox-access', {
        body: `key=${encodeURIComponent(accessKey)}`,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      });
      const set = res.headers['set-cookie']?.[0];
      if (res.status !== 204 || !set) throw new Error(`the gate refused the key: ${res.status}`);
      return set.split(';')[0];
    },
    stop,
  };
}
