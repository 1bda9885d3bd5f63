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
  site.pages.set("/form", govukPage("Form", `<input name="n"><dl><dt>One</dt></dl>`));
  browser = await launch();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

test("LOOK and an action script from the minified bundle run in a page that has nothing else", async () => {
  const page = browser.page;
  await page.goto(`${site.origin}/carrier`);
  const [look, act] = await page.evaluate(() => {
    const s = (window as unknown as { pageScripts: typeof import("../../../engine/page-scripts") }).pageScripts;
    return [s.LOOK, s.doScript([{ do: "fill", selector: 'main [name="n"]', value: "filled" }, { do: "click", selector: "#none", missing: "gone" }])];
  });
  await page.goto(`${site.origin}/form`);
  await page.evaluate(() => {
    const posted: string[] = [];
    (window as unknown as { posted: string[] }).posted = posted;
    window.FormPageBridge = { postMessage: (m: string) => posted.push(m) };
  });
  expect(await page.evaluate(look)).toBe(true);
  expect(await page.evaluate(act)).toBe(true);
  await page.waitForFunction(() => (window as unknown as { posted: string[] }).posted.length === 2);
  const posted = (await page.evaluate(() => (window as unknown as { posted: string[] }).posted)).map((m) => JSON.parse(m));
  expect(posted[0]).toMatchObject({ type: "look", look: { title: "Form", summaryListNames: ["One"] } });
  expect(posted[1]).toEqual({ type: "error", message: "gone" });
  expect(await page.inputValue('[name="n"]')).toBe("filled");
});
