// The page scripts as the minified release build carries them still work on their own in a page.
import { afterAll, beforeAll, expect, test } from "vitest";
import { launch, type Browser } from "../harness";
import { bundleForPage } from "./bundle";
import { govukPage, startFixtureServer, type FixtureServer } from "./fixture-server";

let site: FixtureServer;
let browser: Browser;
let code: string;

beforeAll(async () => {
  code = await bundleForPage("engine/page-scripts.ts", "pageScripts");
  site = await startFixtureServer();
  site.pages.set("/carrier", `<!doctype html><title>Carrier</title><script>${code}</script>`);
  site.pages.set("/form", govukPage("Form", `<form method="post"><input name="n"></form><dl><dt>One</dt></dl>`));
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

test("the start-up script, LOOK and an action script from the minified bundle run in a page that has nothing else", async () => {
  const page = browser.page;
  const DOCUMENT = "0123456789abcdef0123456789abcdef";
  await page.goto(`${site.origin}/carrier`);
  // The action script for the first look of the page the shell's bridge gives that token.
  const [start, look, act] = await page.evaluate(
    ([document, origin]) => {
      const s = (window as unknown as { pageScripts: typeof import("../../../engine/page-scripts") }).pageScripts;
      const actions = [{ do: "fill" as const, selector: 'main [name="n"]', value: "filled" }, { do: "click" as const, selector: "#none", missing: "gone" }];
      return [s.PAGE_START_SCRIPT, s.LOOK, s.doScript(actions, { document, look: 1 }, origin)];
    },
    [DOCUMENT, site.origin] as const,
  );
  await page.goto(`${site.origin}/form`);
  // The shell's bridge as the start-up script meets it: the token, and the call page messages go through.
  await page.evaluate((document) => {
    const posted: string[] = [];
    (window as unknown as { posted: string[] }).posted = posted;
    (window as unknown as { __QUILLORY__: unknown }).__QUILLORY__ = {
      documentId: document,
      invoke: (_cmd: string, args: { message: string }) => Promise.resolve(posted.push(args.message)),
    };
  }, DOCUMENT);
  expect(await page.evaluate(start)).toBe(true);
  expect(await page.evaluate(look)).toBe(true);
  expect(await page.evaluate(act)).toBe(true);
  await page.waitForFunction(() => (window as unknown as { posted: string[] }).posted.length === 2);
  const posted = (await page.evaluate(() => (window as unknown as { posted: string[] }).posted)).map((m) => JSON.parse(m));
  expect(posted[0]).toMatchObject({ type: "look", look: { title: "Form", summaryListNames: ["One"], handle: { document: DOCUMENT, look: 1 } } });
  expect(posted[1]).toEqual({ type: "error", message: "gone" });
  expect(await page.inputValue('[name="n"]')).toBe("filled");
});
