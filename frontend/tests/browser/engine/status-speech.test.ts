// What a screen reader hears of a run on the form screen: the status line shows every engine line,
// but only a pause, a stop and the end are announced, in words, without tags or addresses.
import { afterAll, afterEach, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { TEXTS } from "../../../engine/run-controller";
import { keyOf } from "../../signed-in";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { govukPage, startFixtureServer, type FixtureServer } from "./fixture-server";

const harness = useHarness();
const PHONE = "07700900562";
const TOKEN = "status-speech-session-token-01";

let site: FixtureServer;
let shell: ShellStandIn | null = null;
beforeAll(async () => {
  site = await startFixtureServer();
});
afterAll(async () => {
  await site?.close();
});
afterEach(async () => {
  await shell?.close();
  shell = null;
});

interface Heard {
  /** What each live region said, in order: a change of text in a region that was already there. */
  said: { region: string; text: string }[];
  /** Every text the visible status line showed. */
  shown: string[];
}

/**
 * Listens to the form screen as a screen reader does: a live region (aria-live, or the status, alert
 * and log roles) that was on the page before its text changed is heard saying its new text; one that
 * arrives with its text already in it is not. The status line's texts are kept apart.
 */
function listen(main: Page): Promise<void> {
  return main.evaluate(() => {
    const w = window as unknown as { __heard: { said: { region: string; text: string }[]; shown: string[] } };
    w.__heard = { said: [], shown: [] };
    const LIVE = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]';
    const known = new Map<Element, string>();
    const learn = () => document.querySelectorAll(LIVE).forEach((r) => known.has(r) || known.set(r, (r.textContent ?? "").trim()));
    learn();
    let lastShown = "";
    new MutationObserver((records) => {
      const changed = new Set<Element>();
      for (const rec of records) {
        const target = rec.target instanceof Element ? rec.target : rec.target.parentElement;
        const region = target?.closest(LIVE);
        if (region && known.has(region)) changed.add(region);
      }
      for (const region of changed) {
        const text = (region.textContent ?? "").trim();
        if (text !== "" && text !== known.get(region)) w.__heard.said.push({ region: region.getAttribute("data-testid") ?? region.getAttribute("role") ?? "live", text });
        known.set(region, text);
      }
      learn();
      const line = (document.querySelector('[data-testid="run-status"]')?.textContent ?? "").trim();
      if (line !== lastShown && line !== "") w.__heard.shown.push(line);
      lastShown = line;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

const heard = (main: Page) => main.evaluate(() => (window as unknown as { __heard: Heard }).__heard);

test("a run's pause, its stop, its pause again, the declaration and the end are heard in words; the steps between are only shown", async () => {
  const link = (to: string, text: string) => `<a class="govuk-link" href="${to}">${text}</a>`;
  const taskRow = (name: string, href: string | null, status: string) =>
    `<li class="govuk-task-list__item"><div class="govuk-task-list__name-and-hint">${href ? `<a href="${href}">${name}</a>` : name}</div><div class="govuk-task-list__status">${status}</div></li>`;
  const DECLARATION = "/health-information/submit-application/declaration";
  site.pages.clear();
  site.pages.set(
    "/eligibility/check-if-eligible",
    govukPage("Check", `<div class="govuk-error-summary"><h2>There is a problem</h2><ul><li>Answer the question</li></ul></div>${link("/health-information/task-list", "Your task list")}`),
  );
  site.pages.set(
    "/health-information/task-list",
    govukPage("Task list", `<ul class="govuk-task-list">${taskRow("About your health", null, "Completed")}${taskRow("Submit application", DECLARATION, "Not started")}</ul>`),
  );
  site.pages.set(DECLARATION, govukPage("Declaration", link("/health-information/application-submitted", "Submit application")));
  // The list of uploaded files, read back before the declaration is offered: empty, as there is no evidence.
  site.pages.set("/health-information/submit-application/uploaded-files", govukPage("Uploaded files", ""));
  site.pages.set("/health-information/application-submitted", govukPage("Application submitted", "<h1>Application submitted</h1>"));

  await harness.reset();
  await harness.seed({
    phone: PHONE,
    password: "status-speech-password",
    sessionToken: TOKEN,
    firstName: "Rowena",
    lastName: "Fairweather",
    leadRef: "QB-2003",
    pipForm: { origin: site.origin },
    claim: { stage: "ready", answers: "complete", dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
  });
  shell = await startShellStandIn({ messageOrigins: [site.origin] });
  const main = shell.main;
  await harness.open(main, "/pip-form", { sessionToken: TOKEN, storage: { tour_seen: "true", [keyOf("pip_no_evidence", PHONE)]: "true" } });
  await main.getByRole("button", { name: "Begin your review" }).click();
  await main.getByRole("button", { name: "Start filling my form" }).waitFor();
  await listen(main);
  const statusLine = main.getByTestId("run-status");

  await main.getByRole("button", { name: "Start filling my form" }).click();
  await statusLine.getByText(/Answer the question$/).waitFor({ timeout: 60_000 });
  await main.getByRole("button", { name: "Stop filling my form" }).click();
  await statusLine.getByText(TEXTS.stopped, { exact: true }).waitFor();
  // Without a task list seen, the button offers a fresh start; the run carries on from the page shown.
  await main.getByRole("button", { name: "Start filling my form" }).click();
  await statusLine.getByText(/Answer the question$/).waitFor({ timeout: 60_000 });
  await shell.form!.getByRole("link", { name: "Your task list" }).click();
  await main.getByRole("button", { name: "Go to the declaration" }).waitFor({ timeout: 60_000 });
  await shell.form!.getByRole("link", { name: "Submit application" }).click();
  await main.locator('section[data-route="pip-submitted"]:not([aria-hidden="true"])').waitFor({ timeout: 60_000 });

  const { said, shown } = await heard(main);
  const fromStatus = said.filter((s) => s.region === "run-announcement").map((s) => s.text);
  expect({
    fromStatus,
    // Nothing any live region said carries an engine tag, an address or a page's key.
    tagged: said.filter((s) => /\[[A-Z]+\]|https?:|\b[a-z-]+\/[a-z-]+/.test(s.text)),
    // The status line itself still showed the engine's own lines, tags and all.
    stepsShown: shown.some((line) => /^\[PIP\] Task list → /.test(line)),
  }).toEqual({
    fromStatus: [
      expect.stringMatching(/^The page shows an error: .*Answer the question$/),
      TEXTS.stopped,
      expect.stringMatching(/^The page shows an error: .*Answer the question$/),
      expect.stringMatching(/^Your form is filled in/),
      TEXTS.submittedSandbox,
    ],
    tagged: [],
    stepsShown: true,
  });
});
