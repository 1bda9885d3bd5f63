// The shell stand-in behaves as the shell does toward both windows, so engine tests over it mean something.
import { createServer } from "node:net";
import { afterAll, beforeAll, expect, test } from "vitest";
import { FORM_PAGE_INIT_SCRIPT } from "../../../engine/form-window";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { startFixtureServer, type FixtureServer } from "./fixture-server";

let app: FixtureServer;
let site: FixtureServer;
let foreign: FixtureServer;
let shell: ShellStandIn;

beforeAll(async () => {
  [app, site, foreign] = await Promise.all([startFixtureServer(), startFixtureServer(), startFixtureServer()]);
  app.pages.set("/app", "<!doctype html><title>App</title>");
  site.pages.set("/start", `<!doctype html><title>Start</title><iframe src="${foreign.origin}/frame"></iframe>`);
  site.pages.set("/moved", "<!doctype html><title>Moved</title>");
  foreign.pages.set("/frame", "<!doctype html><title>Frame</title>");
  foreign.pages.set("/elsewhere", "<!doctype html><title>Elsewhere</title>");
  shell = await startShellStandIn({ main: `${app.origin}/app` });
});

afterAll(async () => {
  await shell?.close();
  await Promise.all([app, site, foreign].map((s) => s?.close()));
});

test("main hears loads and messages through its bridge; only the form page's own top frame may post", async () => {
  const main = shell.main;
  await main.evaluate(async () => {
    const w = window as unknown as { heard: unknown[]; __QUILLORY__: { listen(e: string, h: (e: { payload: unknown }) => void): Promise<unknown> } };
    w.heard = [];
    await w.__QUILLORY__.listen("form-load", (e) => w.heard.push(e.payload));
    await w.__QUILLORY__.listen("form-message", (e) => w.heard.push(e.payload));
  });
  const heard = () => main.evaluate(() => (window as unknown as { heard: unknown[] }).heard);

  await main.evaluate(
    ([url, initScript]) => (window as unknown as { __QUILLORY__: { invoke(c: string, a: unknown): Promise<unknown> } }).__QUILLORY__.invoke("open_form", { url, initScript, account: "07700900001" }),
    [`${site.origin}/start`, FORM_PAGE_INIT_SCRIPT] as const,
  );
  await shell.waitForLoad((u) => u.endsWith("/start"));
  const form = shell.form!;
  // The start-up script runs in the top frame only.
  expect(await form.evaluate(() => typeof window.FormPageBridge)).toBe("object");
  expect(await form.frames()[1].evaluate(() => typeof (window as unknown as { FormPageBridge?: unknown }).FormPageBridge)).toBe("undefined");

  await form.evaluate(() => window.FormPageBridge!.postMessage("from the form"));
  const refused = await form.frames()[1].evaluate(() =>
    (window as unknown as Record<string, (c: string, a: unknown) => Promise<{ ok: boolean; error?: string }>>).__quilloryShellStandIn("page_message", { message: "from a frame" }),
  );
  expect(refused).toEqual({ ok: false, error: "Command page_message not allowed by ACL" });
  await expect(form.evaluate(() => window.__QUILLORY__!.invoke("inject_form", { script: "1" }))).rejects.toThrow("Command inject_form not allowed by ACL");

  // A page of another origin in the form window cannot post either.
  await shell.invoke("inject_form", { script: `location.href = ${JSON.stringify(`${foreign.origin}/elsewhere`)}; true;` });
  await shell.waitForLoad((u) => u.endsWith("/elsewhere"));
  await expect(shell.form!.evaluate(() => window.FormPageBridge!.postMessage("from elsewhere"))).rejects.toThrow("not allowed by ACL");

  // A load that fails ends saying why, and the page shown before is back, as the shell keeps it.
  const gone = `http://127.0.0.1:${await closedPort()}/gone`;
  await shell.invoke("inject_form", { script: `location.href = ${JSON.stringify(gone)}; true;` });
  await expect.poll(async () => (await heard()).length).toBe(7);
  expect(new URL(shell.form!.url()).pathname).toBe("/elsewhere");

  await expect.poll(heard).toEqual([
    { url: `${site.origin}/start`, finished: false },
    { url: `${site.origin}/start`, finished: true, status: 200 },
    "from the form",
    { url: `${foreign.origin}/elsewhere`, finished: false },
    { url: `${foreign.origin}/elsewhere`, finished: true, status: 200 },
    { url: gone, finished: false },
    { url: gone, finished: true, error: "nothing answered at its address" },
  ]);

  await shell.invoke("close_form");
  await expect(shell.invoke("inject_form", { script: "true;" })).rejects.toBe("the form window is closed");
});

/** A port on loopback that was free a moment ago: nothing listens there. */
function closedPort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}
