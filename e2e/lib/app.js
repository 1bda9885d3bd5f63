// Helpers for full-app tests: the WebDriver server, the real executable, its two
// windows and the stand-in back end. Every process started here listens on
// loopback only, writes its output to a file (never to the test runner's), and is
// stopped, with every process it started, by the returned handle's stop().
import { execFile, execFileSync, spawn, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { By, Capabilities, WebDriver } from 'selenium-webdriver';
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

// Time limits of a full-app test file: starting the app (and the stand-in), one test, and the
// teardown. A test that passes its limit fails; none waits for ever.
export const START_LIMIT_MS = 120000;
export const TEST_LIMIT_MS = 180000;
export const STOP_LIMIT_MS = 20000;

// Polls `check` until it gives a truthy value; fails after `timeoutMs`.
export async function waitFor(check, timeoutMs = 30000, what = 'condition') {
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

// Locators by visible text: any `tag` whose whole text is `text`, and a button so named.
export const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);
export const button = (text) => byText('*[@role="button" or self::button]', text);

// The first displayed element that `locator` finds; fails after `timeoutMs`.
export async function visible(driver, locator, what, timeoutMs = 30000) {
  return waitFor(
    async () => {
      for (const el of await driver.findElements(locator)) if (await el.isDisplayed()) return el;
      return null;
    },
    timeoutMs,
    what,
  );
}

// Clicks once nothing lies over the element any more (the opening curtain covers the first screen
// for a moment).
export async function press(driver, locator, what) {
  await waitFor(
    async () => {
      await (await visible(driver, locator, what)).click();
      return true;
    },
    15000,
    what,
  );
}

// Signs in on the account screen of the window `main` with a phone number and password.
export async function signIn(driver, phone, password) {
  await (await visible(driver, By.css('input[aria-label="Mobile number"]'), 'the mobile number field')).sendKeys(phone);
  await (await visible(driver, By.css('input[aria-label="Password"]'), 'the password field')).sendKeys(password);
  await press(driver, button('Sign in'), 'the sign-in button');
}

// A claimant's first run: signs in on the account screen of the window `main`, passes the tour, says
// there is no evidence to add (a choice kept per account), opens the form screen afresh and presses
// its start button.
export async function signInAndStartRun(driver, { phone, key, password }) {
  await switchToWindow(driver, 'main');
  await signIn(driver, phone, password);
  await press(driver, button('Skip'), 'the tour’s skip button');
  await waitFor(async () => /^quillory:\/\/localhost\/$/.test(await driver.getCurrentUrl()), 15000, 'the home screen');
  await driver.executeScript(`localStorage.setItem("pip_no_evidence:${key}", "true")`);
  await driver.get('quillory://localhost/pip-form');
  await press(driver, button('Begin your review'), 'the review cover');
  await visible(driver, byText('*', 'The form is open in its own window.'), 'the form view');
  await press(driver, button('Start filling my form'), 'the start button');
}

// Processes of the session that `leader` began (it was started in a session of its own), and any
// of its descendants that left that session: the app that the driver launches, the engine's helper
// processes, and whatever they start.
function sessionProcesses(leader, known = new Set()) {
  const found = new Set();
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // pid (comm) state ppid pgrp session …; comm may hold spaces and parentheses.
    const [state, ppid, pgrp, session] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (state === 'Z') continue; // ended, waiting to be reaped
    const pid = Number(name);
    parents.set(pid, Number(ppid));
    if (Number(session) === leader || Number(pgrp) === leader || known.has(pid)) found.add(pid);
  }
  // Descendants by parent link, for any that began a session of their own.
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!found.has(pid) && (ppid === leader || found.has(ppid))) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return found;
}

function signalAll(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      /* already gone */
    }
  }
}

// Ends `child` and every process of its session: SIGTERM, then SIGKILL to whatever is left after
// `graceMs`. Resolves once none is left (or fails after a further 5 s, naming the survivors).
async function stopTree(child, graceMs = 3000) {
  const leader = child.pid;
  if (leader === undefined) return;
  let known = sessionProcesses(leader);
  signalAll(known, 'SIGTERM');
  const end = Date.now() + graceMs + 5000;
  let killed = false;
  for (;;) {
    known = sessionProcesses(leader, known);
    if (known.size === 0) return;
    if (!killed && Date.now() > end - 5000) {
      signalAll(known, 'SIGKILL');
      killed = true;
    }
    if (Date.now() > end) throw new Error(`processes still running after SIGKILL: ${[...known].join(', ')}`);
    await sleep(50);
  }
}

// Starts `bin` in a session of its own (so that stopTree finds every process it starts) with its
// output, and that of everything it starts, going to `logFile`: no process of the test keeps the
// test runner's output open.
function startProcess(bin, args, { env = process.env, logFile, stdout = 'file' } = {}) {
  const fd = openSync(logFile, 'a');
  try {
    return spawn(bin, args, { env, detached: true, stdio: ['ignore', stdout === 'pipe' ? 'pipe' : fd, fd] });
  } finally {
    closeSync(fd);
  }
}

// Resolves with `promise`, or fails after `ms` (the failure names `what`).
export function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(`${what} took more than ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

function tail(file, lines = 40) {
  try {
    return readFileSync(file, 'utf8').split('\n').slice(-lines).join('\n');
  } catch {
    return '';
  }
}

// Starts WebKitWebDriver on a free port. `env` is passed on to the app it launches; the driver's
// and the app's output go to `logFile`. With `smallDisk` ({path, bytes}), the driver and everything it
// starts see at `path` a file system of that many bytes of their own (in a mount namespace of theirs).
export async function startDriver({ env = {}, logFile, smallDisk }) {
  const port = await freePort();
  const args = [`--port=${port}`, '--host=127.0.0.1'];
  const [bin, argv] = smallDisk
    ? ['unshare', ['-m', '--propagation', 'private', 'sh', '-c', 'mount -t tmpfs -o "size=$1" tmpfs "$2" && shift 2 && exec "$@"', 'sh', String(smallDisk.bytes), smallDisk.path, DRIVER_BIN, ...args]]
    : [DRIVER_BIN, args];
  const child = startProcess(bin, argv, {
    env: { ...process.env, ...env },
    logFile,
  });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${url}/status`)).ok, 10000, 'the WebDriver server');
  } catch (e) {
    await stopTree(child);
    throw e;
  }
  return { url, pid: child.pid, stop: () => stopTree(child) };
}

// The processes running `bin` that the driver `driverPid` started, each with its process group.
function appProcesses(driverPid, bin) {
  const found = [];
  for (const pid of sessionProcesses(driverPid)) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) !== realpathSync(bin)) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      found.push({ pid, group: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) });
    } catch {
      /* gone meanwhile */
    }
  }
  return found;
}

// The full-app tests' tool that closes a process's windows as their user would (tests/desktop).
const CLOSE_WINDOWS_BIN = process.env.QUILLORY_CLOSE_WINDOWS ?? join(dirname(APP_BIN), 'close-windows');

// Launches the app through the driver, with its own data folder (log and web storage), or with
// `dataHome`, the folder an earlier start used. `env` is added to the app's environment. stop() ends
// the driver, the app and every process they started, whatever state the session is in, and removes
// the data folder; end() keeps it; kill() ends the app as a power cut does. `dataBytes` puts the data
// folder on a file system of that size of its own, which fillDisk(bytesLeft) fills up to that many
// free bytes and emptyDisk() frees again.
export async function startApp({ bin = APP_BIN, env = {}, dataHome = mkdtempSync(join(tmpdir(), 'quillory-e2e-')), dataBytes } = {}) {
  const logFile = join(dataHome, 'output.log');
  const dataDir = dataBytes ? join(dataHome, 'data') : dataHome;
  let driverServer;
  let driver;
  try {
    if (dataBytes) execFileSync('mkdir', ['-p', dataDir]);
    const smallDisk = dataBytes ? { path: dataDir, bytes: dataBytes } : undefined;
    driverServer = await startDriver({ env: { XDG_DATA_HOME: dataDir, ...env }, logFile, smallDisk });
    const caps = new Capabilities({ 'webkitgtk:browserOptions': { binary: bin, args: [] } });
    driver = WebDriver.createSession(new Executor(new HttpClient(driverServer.url)), caps);
    await within(driver.getSession(), 30000, 'starting the app');
  } catch (e) {
    await driverServer?.stop();
    const output = tail(logFile);
    rmSync(dataHome, { recursive: true, force: true });
    throw new Error(`${e.message}${output ? `\n--- driver and app output ---\n${output}` : ''}`);
  }
  // A command run where the app's file system of its own is seen: in the driver's mount namespace.
  const onDisk = (...command) => execFileSync('nsenter', ['-t', String(driverServer.pid), '-m', '--', ...command], { encoding: 'utf8' });
  const filler = join(dataDir, 'filler');
  let ended;
  // Ends the session (and so the app) when the driver still can, then the driver's whole tree.
  const end = () =>
    (ended ??= (async () => {
      try {
        await within(driver.quit(), 5000, 'ending the WebDriver session');
      } catch {
        /* the app or the driver may already be gone */
      }
      await driverServer.stop();
    })());
  return {
    driver,
    dataHome,
    /** Ends the app and the driver but keeps the data folder, for a test to read what the app wrote. */
    end,
    /** Kills the app's whole process group at once (SIGKILL), as a power cut ends it; then ends the rest. */
    async kill() {
      const running = appProcesses(driverServer.pid, bin);
      if (running.length === 0) throw new Error('the app is not running');
      for (const { group } of running) {
        try {
          process.kill(-group, 'SIGKILL');
        } catch {
          /* gone already */
        }
      }
      await end();
    },
    /** Quits the app as its user does, closing its windows; waits until it has ended, then ends the rest. */
    async quit() {
      const running = appProcesses(driverServer.pid, bin);
      if (running.length === 0) throw new Error('the app is not running');
      for (const { pid } of running) {
        const closer = spawnSync(CLOSE_WINDOWS_BIN, [String(pid)], { encoding: 'utf8', timeout: 10000 });
        if (closer.status !== 0) throw new Error(`closing the app's windows failed: ${closer.stderr || closer.stdout || closer.error}`);
      }
      await waitFor(() => appProcesses(driverServer.pid, bin).length === 0, 20000, 'the app to quit');
      await end();
    },
    async stop() {
      try {
        await end();
      } finally {
        rmSync(dataHome, { recursive: true, force: true });
      }
    },
    /** Fills the app's small file system until `bytesLeft` bytes are free. */
    fillDisk(bytesLeft) {
      onDisk('rm', '-f', filler);
      const free = Number(onDisk('df', '-B1', '--output=avail', dataDir).trim().split('\n').pop());
      if (free > bytesLeft) onDisk('fallocate', '-l', String(free - bytesLeft), filler);
    },
    emptyDisk() {
      onDisk('rm', '-f', filler);
    },
  };
}

// Starts the app directly, without a driver, on the data folder `dataHome` (a later start beside a
// running copy) and waits for it to end; gives its exit status and output. One that has not ended
// after `timeoutMs` is stopped, with every process it started, and the wait fails.
export async function runAppToEnd({ bin = APP_BIN, dataHome, env = {}, timeoutMs = 30000 }) {
  const logFile = join(dataHome, `later-start-${process.hrtime.bigint()}.log`);
  const child = startProcess(bin, [], { env: { ...process.env, XDG_DATA_HOME: dataHome, ...env }, logFile, stdout: 'pipe' });
  let stdout = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  const ended = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal })));
  try {
    const { code, signal } = await within(ended, timeoutMs, 'the later start ending');
    return { code, signal, stdout, stderr: readFileSync(logFile, 'utf8') };
  } finally {
    await stopTree(child);
    rmSync(logFile, { force: true });
  }
}

// Ends each of `running` (handles with stop(), or nothing yet) whatever happens to the others;
// once all have ended, fails with the first failure.
export async function stopAll(...running) {
  const results = await Promise.allSettled(running.map((r) => r?.stop()));
  const failed = results.find((r) => r.status === 'rejected');
  if (failed) throw failed.reason;
}

// Switches to the window `main` (the page at the app's own origin) or `form` (any other page).
export async function switchToWindow(driver, label, timeoutMs = 30000) {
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

// A request to the stand-in back end's control surface (`brix` as startBrix gives it); its JSON
// answer, null for 204, or a failure naming the request.
export async function controlBrix(brix, method, path, body) {
  const res = await fetch(`${brix.control}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.status === 204 ? null : res.json();
}

// Starts the stand-in back end; gives its addresses ({api, control}) and stop().
// `args` are further command-line options of the stand-in (devstack/brix/README.md).
export async function startBrix({ port = 4000, args = [] } = {}) {
  const logDir = mkdtempSync(join(tmpdir(), 'quillory-brix-'));
  const child = startProcess(
    process.execPath,
    [join(REPO, 'devstack', 'brix', 'dist', 'main.js'), '--port', String(port), '--control-port', '0', ...args],
    { logFile: join(logDir, 'output.log'), stdout: 'pipe' },
  );
  const stop = async () => {
    try {
      await stopTree(child);
    } finally {
      rmSync(logDir, { recursive: true, force: true });
    }
  };
  const lines = createInterface({ input: child.stdout });
  try {
    const first = await within(
      new Promise((ok, fail) => {
        lines.once('line', ok);
        child.once('exit', (code) => fail(new Error(`stand-in back end exited with ${code}: ${tail(join(logDir, 'output.log'))}`)));
      }),
      15000,
      'starting the stand-in back end',
    );
    lines.on('line', () => {});
    return { ...JSON.parse(first), stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// Starts a virtual display of the test's own, whose X server keeps its resource database between
// clients, with `resources` in it, as a desktop session loads the user's resources at login
// (`xrdb -merge`) and as a desktop's font settings write them (Xft.dpi). Nothing of the display the
// test itself runs on is changed. Gives {display, stop()}: start the app with DISPLAY set to `display`.
export async function startDisplay({ resources = '' } = {}) {
  const logDir = mkdtempSync(join(tmpdir(), 'quillory-display-'));
  const logFile = join(logDir, 'output.log');
  const fd = openSync(logFile, 'a');
  let child;
  try {
    // The server picks a free display number and writes it on descriptor 3.
    child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
      detached: true,
      stdio: ['ignore', fd, fd, 'pipe'],
    });
  } finally {
    closeSync(fd);
  }
  const stop = async () => {
    try {
      await stopTree(child);
    } finally {
      rmSync(logDir, { recursive: true, force: true });
    }
  };
  try {
    const number = await within(
      new Promise((ok, fail) => {
        let text = '';
        child.stdio[3].on('data', (d) => {
          text += d;
          if (text.includes('\n')) ok(text.trim());
        });
        child.once('exit', (code) => fail(new Error(`the virtual display exited with ${code}: ${tail(logFile)}`)));
      }),
      15000,
      'starting the virtual display',
    );
    child.stdio[3].destroy();
    const display = `:${number}`;
    if (resources) {
      await within(
        new Promise((ok, fail) =>
          execFile('xprop', ['-display', display, '-root', '-f', 'RESOURCE_MANAGER', '8s', '-set', 'RESOURCE_MANAGER', resources], (e) =>
            e ? fail(e) : ok(),
          ),
        ),
        10000,
        'setting the display\'s resources',
      );
    }
    return { display, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}
