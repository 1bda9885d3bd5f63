// The form screen tells the truth about a run, through the shell stand-in: the declaration is offered
// only on the declaration page, a failed account read does not stick, and runs that would stall (a
// service-error page with a fragment, a gate whose request fails) move on or say why.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { TEXTS, formUrl, loadScript } from "../../../engine/run-controller";
import { UNREACHABLE_TEXT } from "../../../foundation/brix";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { govukPage, startFixtureServer, type FixtureServer } from "./fixture-server";
import { keyOf } from "../../signed-in";

const harness = useHarness();
const PHONE = "07700900561";
const TOKEN = "form-screen-runs-session-token-01";
const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

let sandbox: RunningSandbox;
let site: FixtureServer;
let shell: ShellStandIn | null = null;

beforeAll(async () => {
  [sandbox, site] = await Promise.all([startSandbox(), startFixtureServer()]);
});
afterAll(async () => {
  await Promise.all([sandbox?.stop(), site?.close()]);
});
afterEach(async () => {
  await shell?.close();
  shell = null;
});

/** Opens the form screen for a claimant whose form is at `target`, with no evidence to add, and begins the review. */
async function openFormScreen(target: { origin: string; accessKey?: string }, before?: (main: Page) => Promise<void>) {
  await harness.reset();
  await harness.seed({
    phone: PHONE,
    password: "form-screen-runs-password",
    sessionToken: TOKEN,
    firstName: "Rowena",
    lastName: "Fairweather",
    leadRef: "QB-2002",
    pipForm: target,
    claim: { stage: "ready", answers: "complete", dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
  });
  shell = await startShellStandIn({ messageOrigins: [target.origin] });
  const main = shell.main;
  const logs: string[] = [];
  main.on("console", (m) => logs.push(m.text()));
  await before?.(main);
  await harness.open(main, "/pip-form", { sessionToken: TOKEN, storage: { tour_seen: "true", [keyOf("pip_no_evidence", PHONE)]: "true" } });
  await main.getByRole("button", { name: "Begin your review" }).click();
  return { main, logs };
}

const statusLine = (main: Page) => main.getByTestId("run-status");

describe("the declaration is offered only on the declaration page", () => {
  const link = (to: string, text: string) => `<a class="govuk-link" href="${to}">${text}</a>`;
  const taskRow = (name: string, href: string | null, status: string) =>
    `<li class="govuk-task-list__item"><div class="govuk-task-list__name-and-hint">${href ? `<a href="${href}">${name}</a>` : name}</div><div class="govuk-task-list__status">${status}</div></li>`;
  const errorSummary = (text: string) => `<div class="govuk-error-summary"><h2>There is a problem</h2><ul><li>${text}</li></ul></div>`;
  const UPLOAD = `/health-information/upload/${ID}/file`;
  const DECLARATION = "/health-information/submit-application/declaration";

  test("paused on the uploads page while every section but the submit row shows Completed: the status line and the run button stay; on the declaration page the strip agrees with the button", async () => {
    site.pages.clear();
    site.pages.set("/eligibility/check-if-eligible", govukPage("Check", `${errorSummary("Answer the question")}${link("/health-information/task-list", "Your task list")}`));
    site.pages.set(
      "/health-information/task-list",
      govukPage(
        "Task list",
        // The Completed rows have no link: a run would open a finished section that no run of the app
        // filled, to fill it again from the answers, and these pages have none.
        `<ul class="govuk-task-list">${taskRow("About your health", null, "Completed")}${taskRow("Daily living", null, "Completed")}${taskRow("Mobility", null, "Completed")}${taskRow("Submit application", UPLOAD, "Not started")}</ul>`,
      ),
    );
    site.pages.set(UPLOAD, govukPage("Upload", `${errorSummary("The selected file could not be uploaded – try again")}<input type="file" name="file">${link(DECLARATION, "Go to the declaration page")}`));
    site.pages.set(DECLARATION, govukPage("Declaration", `<button class="govuk-button">Submit application</button>`));
    // The list of uploaded files, which the run reads back before it offers the declaration: empty, as
    // the claimant has no evidence.
    site.pages.set("/health-information/submit-application/uploaded-files", govukPage("Uploaded files", ""));
    const { main } = await openFormScreen({ origin: site.origin });
    await main.getByRole("button", { name: "Start filling my form" }).click();
    await statusLine(main).getByText(/The page shows an error: .*Answer the question$/).waitFor({ timeout: 60_000 });

    // The claimant opens the task list; the run takes its submit row to the uploads page, which refuses the file.
    await shell!.form!.getByRole("link", { name: "Your task list" }).click();
    await statusLine(main).getByText(/The page shows an error: .*The selected file could not be uploaded – try again$/).waitFor({ timeout: 60_000 });
    expect(new URL(shell!.form!.url()).pathname).toBe(UPLOAD);
    // The strip counts the sections the declaration's check counts: the submit row is none of them.
    expect(await main.getByTestId("progress-strip").textContent()).toBe("3 of 3 sections · The form needs you");
    expect(await main.getByRole("button", { name: "Go to the declaration" }).count()).toBe(0);
    expect(await main.getByRole("button", { name: "Stop filling my form" }).count()).toBe(1);

    // On the declaration page the status line gives way to the declaration button.
    await shell!.form!.getByRole("link", { name: "Go to the declaration page" }).click();
    await main.getByRole("button", { name: "Go to the declaration" }).waitFor({ timeout: 60_000 });
    expect(await statusLine(main).count()).toBe(0);
    // Offering the declaration, the strip says the form, read back, holds the claimant's answers.
    expect(await main.getByTestId("progress-strip").textContent()).toBe("3 of 3 sections · The form holds your answers");
    await main.getByText("99%", { exact: true }).waitFor();
  });
});

describe("a failed read of the form target", () => {
  test("a later successful read clears its line, and the first press of start starts", async () => {
    site.pages.clear();
    site.pages.set("*", govukPage("Somewhere", "<p>Somewhere</p>"));
    // The account read of the opening screen fails at the connection.
    const { main } = await openFormScreen({ origin: site.origin }, async (page) => {
      await page.route("**/api/mobile/account", (route) => route.abort());
    });
    await statusLine(main).getByText(UNREACHABLE_TEXT).waitFor();
    await main.unroute("**/api/mobile/account");
    await main.getByRole("button", { name: "Start filling my form" }).click();
    // One press: the account is read, the window opens on the form and the run goes.
    await shell!.waitForLoad((u) => u.startsWith(site.origin), 60_000);
    await expect.poll(async () => ((await statusLine(main).count()) > 0 ? await statusLine(main).textContent() : "")).not.toContain("can’t connect");
    await expect.poll(() => main.getByTestId("progress-strip").textContent()).not.toBe("Read each section as Marlo fills it in");
    expect(shell!.calls.some((c) => c.cmd === "inject_form" && c.args.script === loadScript(formUrl({ origin: site.origin, accessKey: null })))).toBe(true);
  });
});

describe("runs that would stall", () => {
  test("a service-error page whose address has a fragment is requested again without it, and the run reads the page", async () => {
    const { main, logs } = await openFormScreen({ origin: sandbox.origin, accessKey: sandbox.accessKey });
    await main.getByRole("button", { name: "Start filling my form" }).click();
    // The first page only the claimant may answer.
    await main.getByTestId("progress-strip").getByText("The form needs you").waitFor({ timeout: 60_000 });
    await sandbox.faults({ serviceError: { path: "/eligibility/check-if-eligible", count: 1 } });
    const before = logs.length;
    await shell!.form!.goto(`${sandbox.origin}/eligibility/check-if-eligible#main-content`);
    await expect.poll(() => logs.slice(before).some((l) => l.startsWith('[PIP] DWP service error on "eligibility/check-if-eligible"'))).toBe(true);
    // The page itself is read once the fresh request has brought it.
    await shell!.waitForLoad((u) => u === `${sandbox.origin}/eligibility/check-if-eligible`, 60_000);
    await expect.poll(() => logs.slice(before).some((l) => /^\[PIP\] Step \d+: eligibility\/check-if-eligible$/.test(l)), { timeout: 60_000 }).toBe(true);
  });

  test("a start while the window is still on the gate page: the run takes it on to the form", async () => {
    // The gate's first request fails before any run is live, so nobody hears of it and the window
    // stays on the gate page, at the very address a start sends it to.
    let posts = 0;
    const { main, logs } = await openFormScreen({ origin: sandbox.origin, accessKey: sandbox.accessKey }, async () => {
      await shell!.browser.context.route(`${sandbox.origin}/sandbox-access`, (route) =>
        route.request().method() === "POST" && ++posts === 1 ? route.abort() : route.continue(),
      );
    });
    await expect.poll(() => posts, { timeout: 60_000 }).toBe(1);
    expect(new URL(shell!.form!.url()).pathname).toBe("/sandbox-access");
    await main.getByRole("button", { name: "Start filling my form" }).click();
    // The gate is asked again, lets the window in, and the run fills the form's first pages.
    await expect.poll(() => logs.some((l) => /^\[PIP\] Step \d+: eligibility\//.test(l)), { timeout: 60_000 }).toBe(true);
    expect(posts).toBe(2);
  });

  test("a start page that never arrives: the run pauses and says so, then carries on once the page comes", async () => {
    let release: () => void = () => undefined;
    const released = new Promise<void>((resolve) => (release = resolve));
    const { main, logs } = await openFormScreen({ origin: sandbox.origin, accessKey: sandbox.accessKey }, async () => {
      await shell!.browser.context.route(`${sandbox.origin}/eligibility/check-if-eligible`, async (route) => {
        await released;
        await route.continue().catch(() => undefined);
      });
    });
    try {
      await main.getByRole("button", { name: "Start filling my form" }).click();
      await statusLine(main).getByText(TEXTS.noLoad).waitFor({ timeout: 120_000 });
      expect(await main.getByTestId("progress-strip").textContent()).toBe("The form needs you");
    } finally {
      release();
    }
    await expect.poll(() => logs.some((l) => /^\[PIP\] Step \d+: eligibility\//.test(l)), { timeout: 60_000 }).toBe(true);
  });

  test.each([
    ["its request fails", "fail", TEXTS.gateFailed],
    ["the key is refused", "refuse", TEXTS.gateRefused],
  ])("the sandbox gate where %s: the run pauses and says the form could not be opened", async (_what, how, text) => {
    const { main } = await openFormScreen(
      { origin: sandbox.origin, accessKey: how === "refuse" ? "not-the-key" : sandbox.accessKey },
      async () => {
        if (how === "fail") await shell!.browser.context.route(`${sandbox.origin}/sandbox-access`, (route) => (route.request().method() === "POST" ? route.abort() : route.continue()));
      },
    );
    await main.getByRole("button", { name: "Start filling my form" }).click();
    await statusLine(main).getByText(text).waitFor({ timeout: 60_000 });
    await main.getByTestId("progress-strip").getByText("The form needs you").waitFor();
    expect(new URL(shell!.form!.url()).pathname).toBe("/sandbox-access");
  });
});

describe("faults of the network on the run's answers", () => {
  test("a reset and a gateway's 502 on pages the run answers: each page is loaded again by a GET and read afresh, never decided on as it failed, and its answer is sent once", async () => {
    const faulty = new Map([
      ["/eligibility/what-do-you-want-to-do", "reset"],
      ["/eligibility/what-is-your-postcode", "502"],
    ]);
    const { main, logs } = await openFormScreen({ origin: sandbox.origin, accessKey: sandbox.accessKey }, async () => {
      await shell!.browser.context.route(`${sandbox.origin}/eligibility/**`, async (route) => {
        const fault = route.request().method() === "POST" ? faulty.get(new URL(route.request().url()).pathname) : undefined;
        if (fault === undefined) return route.continue();
        faulty.delete(new URL(route.request().url()).pathname);
        if (fault === "reset") return route.abort("connectionreset");
        return route.fulfill({ status: 502, contentType: "text/html", body: "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>" });
      });
    });
    await main.getByRole("button", { name: "Start filling my form" }).click();
    // The first page only the claimant may answer: both faulty pages are behind the run.
    await expect.poll(() => shell!.form?.url() ?? "", { timeout: 120_000 }).toContain("/eligibility/who-is-claiming");
    await main.getByTestId("progress-strip").getByText("The form needs you").waitFor({ timeout: 60_000 });
    expect(faulty.size).toBe(0);
    expect(logs).toContain("The form couldn’t be reached: the connection was cut off before it answered. Trying again in 5 seconds (try 1 of 3)");
    expect(logs).toContain('[PIP] The form\'s service answered with an error (502) on "eligibility/what-is-your-postcode" — loading the page again in 5s (try 1 of 3)');
    expect(logs.filter((l) => /Nothing on the page matches|showing another page|the page has no/.test(l))).toEqual([]);
    // Neither answer reached the service twice: each page's answer was accepted once.
    const posts = (await sandbox.claim()).posts.filter((p) => p.path.startsWith("/eligibility/"));
    expect(posts.filter((p) => p.path === "/eligibility/what-do-you-want-to-do").map((p) => p.outcome)).toEqual(["accepted"]);
    expect(posts.filter((p) => p.path === "/eligibility/what-is-your-postcode").map((p) => p.outcome)).toEqual(["accepted"]);
  });
});
