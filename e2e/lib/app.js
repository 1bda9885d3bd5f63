// Helpers for full-app tests: the WebDriver server, the real executable, its two
// windows and the stand-in back end. Every process started here listens on
// loopback only and is stopped by the returned handle's stop().
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

export const REPO = resolve(new URL('../..', import.meta.url).pathname);
export const APP_BIN = process.env.QUILLORY_BIN ?? join(REPO, 'build-test', 'quillory');
export const DRIVER_BIN = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.unref();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it gives a truthy value; fails after `timeoutMs`.
export async function waitFor(check, timeoutMs = 10000, what = 'condition') {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      /* not yet */
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function stopChild(child) {
  return new Promise((ok) => {
    if (child.exitCode !== null || child.signalCode !== null) return ok();
    child.once('exit', () => ok());
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  });
}

// Starts WebKitWebDriver on a free port. `env` is passed on to the app it launches.
export async function startDriver({ env = {} } = {}) {
  const port = await freePort();
  const child = spawn(DRIVER_BIN, [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const url = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${url}/status`)).ok, 10000, 'the WebDriver server');
  return { url, stop: () => stopChild(child) };
}

// Launches the app through the driver, with its own data folder (log and web storage).
export async function startApp({ bin = APP_BIN } = {}) {
  const dataHome = mkdtempSync(join(tmpdir(), 'quillory-e2e-'));
  const driverServer = await startDriver({ env: { XDG_DATA_HOME: dataHome } });
  const caps = new Capabilities({ 'webkitgtk:browserOptions': { binary: bin, args: [] } });
  let driver;
  try {
    driver = WebDriver.createSession(new Executor(new HttpClient(driverServer.url)), caps);
    await driver.getSession();
  } catch (e) {
    await driverServer.stop();
    throw e;
  }
  return {
    driver,
    dataHome,
    async stop() {
      try {
        await driver.quit();
      } catch {
        /* the app may already be gone */
      }
      await driverServer.stop();
      rmSync(dataHome, { recursive: true, force: true });
    },
  };
}

// Switches to the window `main` (the page at the app's own origin) or `form` (any other page).
export async function switchToWindow(driver, label, timeoutMs = 10000) {
  const wanted = (url) => url.startsWith('quillory://localhost') === (label === 'main');
  return waitFor(
    async () => {
      for (const handle of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(handle);
        if (wanted(await driver.getCurrentUrl())) return handle;
      }
      return null;
    },
    timeoutMs,
    `the window ${label}`,
  );
}

// Calls a shell command from the current window's page; gives {ok} or {error}.
export async function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QUILLORY__.invoke(arguments[0], arguments[1]).then(
       (ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    command,
    args,
  );
}

// Starts the stand-in back end; gives its addresses ({api, control}) and stop().
export async function startBrix({ port = 4000 } = {}) {
  const child = spawn(
    'node',
    [join(REPO, 'devstack', 'brix', 'dist', 'main.js'), '--port', String(port), '--control-port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((ok, fail) => {
    lines.once('line', ok);
    child.once('exit', (code) => fail(new Error(`stand-in back end exited with ${code}`)));
  });
  lines.on('line', () => {});
  return { ...JSON.parse(first), stop: () => stopChild(child) };
}
