// The page scripts on the claim-service sandbox's own rendered pages, in the shell stand-in's form window:
// the gate is passed as the form screen passes it, state is built through the pages by action lists, and
// each page's look is checked whole.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { FORM_PAGE_INIT_SCRIPT } from "../../../engine/form-window";
import { LOOK, TIDY_PAGE, accessGate, doScript } from "../../../engine/page-scripts";
import type { Action, Look, LookHandle, PageMessage } from "../../../engine/types";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";

let sandbox: RunningSandbox;
let shell: ShellStandIn;
const TITLE = " – PIP claim (sandbox) – GOV.UK";
const HI = "/health-information";
const REG = "/registration";

beforeAll(async () => {
  sandbox = await startSandbox();
  shell = await startShellStandIn();
});

afterAll(async () => {
  await shell?.close();
  await sandbox?.stop();
});

const pathOf = (u: string) => new URL(u).pathname;

async function open(path: string): Promise<void> {
  shell.forget();
  await shell.invoke("open_form", { url: sandbox.origin + path, initScript: FORM_PAGE_INIT_SCRIPT, account: "07700900001" });
  await shell.waitForLoad((u) => pathOf(u) === path.split(/[?#]/)[0]);
}

/** The page's look, without its handle (which only this page's document can use); the handle apart. */
async function lookWithHandle(): Promise<{ look: Look; handle: LookHandle }> {
  const before = shell.messages.length;
  await shell.invoke("inject_form", { script: LOOK });
  const m = JSON.parse(await shell.waitForMessage((x) => shell.messages.indexOf(x) >= before)) as PageMessage;
  if (m.type !== "look") throw new Error(`expected a look, got ${JSON.stringify(m)}`);
  const { handle, ...look } = m.look;
  return { look, handle: handle! };
}

const look = async (): Promise<Look> => (await lookWithHandle()).look;

/** Has the form carry out an action list on what a look of the page saw, as the run controller does. */
async function carryOut(actions: Action[]): Promise<void> {
  const { handle } = await lookWithHandle();
  shell.forget();
  await shell.invoke("inject_form", { script: doScript(actions, handle, sandbox.origin), document: handle.document });
}

/** Runs an action list whose last step loads a page, and waits for that page. */
async function act(actions: Action[], nextPath: string | RegExp): Promise<void> {
  await carryOut(actions);
  const load = await shell.waitForLoad((u) => (typeof nextPath === "string" ? pathOf(u) === nextPath : nextPath.test(pathOf(u))));
  expect(shell.messages.filter((m) => m.startsWith("{"))).toEqual([]);
  expect(load.finished).toBe(true);
}

const fill = (name: string, value: string): Action => ({ do: "fill", selector: `main [name="${name}"]`, value });
const CONTINUE: Action = { do: "click", selector: "main #continue-button" };
const empty = { error: null, taskRows: [], summaryListNames: [], bulletListNames: [], dropdowns: {}, tickboxes: [], summaryRows: [], controls: {} };

test("the gate script passes the sandbox's gate and goes on to the page after the fragment", async () => {
  const gate = accessGate(sandbox.accessKey, sandbox.origin);
  await open(`/sandbox-access#${HI}/task-list`);
  shell.forget();
  await shell.invoke("inject_form", { script: gate + "\n" + TIDY_PAGE });
  const load = await shell.waitForLoad((u) => pathOf(u) === `${HI}/task-list`);
  expect(load.url).toBe(`${sandbox.origin}${HI}/task-list`);
  expect((await sandbox.claim()).gate).toEqual({ accepted: 1, refused: 0 });
  expect((await look()).title).toBe(`Tell us about your health${TITLE}`);
});

describe("looks of the sandbox's pages", () => {
  const ROWS = [
    ["Your health conditions", `${HI}/your-health/check-your-conditions`],
    ["Your health and care professionals", `${HI}/health-professionals/health-care-professionals`],
    ...[
      ["Preparing food", "preparing-food"],
      ["Eating and drinking", "eating-drinking"],
      ["Managing treatments", "managing-treatments"],
      ["Washing and bathing", "washing-bathing"],
      ["Using the toilet or managing incontinence", "using-toilet"],
      ["Dressing and undressing", "dressing-undressing"],
      ["Talking, listening and understanding", "talking-listening-understanding"],
      ["Reading", "reading"],
      ["Mixing with other people", "mixing-other-people"],
      ["Managing your money", "managing-money"],
      ["Planning and following journeys", "planning-following-journeys"],
      ["Moving around", "moving-around"],
    ].map(([name, slug]) => [name, `${HI}/${slug}/affected-by-condition`]),
    ["Adjustments at an assessment", `${HI}/adjustments/adjustments-assessment`],
    ["Interpreter service", `${HI}/interpreter/interpreter-service`],
    ["Additional information", `${HI}/additional-information/anything-else`],
  ];

  test("a fresh task list: every row with its link and status, the submit row without a link", async () => {
    await open(`${HI}/task-list`);
    expect(await look()).toEqual({
      ...empty,
      url: `${sandbox.origin}${HI}/task-list`,
      title: `Tell us about your health${TITLE}`,
      taskRows: [...ROWS.map(([name, href]) => ({ name, href, status: "Not started" })), { name: "Submit application", href: null, status: "Cannot start yet" }],
    });
  });

  test("a start page, a page with a long country list, and a select of nationalities", async () => {
    await open("/eligibility/check-if-eligible");
    expect(await look()).toEqual({ ...empty, url: `${sandbox.origin}/eligibility/check-if-eligible`, title: `Check if you can claim PIP online${TITLE}` });

    await open(`${REG}/personal-details-address`);
    const address = await look();
    expect(address).toMatchObject({ ...empty, title: `Your address${TITLE}`, dropdowns: { "address[country]": expect.any(Array) } });
    expect(address.dropdowns["address[country]"].slice(0, 5)).toEqual(["Select a country", "England", "Scotland", "Wales", "Northern Ireland"]);

    await open(`${REG}/presence-nationality-select`);
    const nationality = await look();
    expect(Object.keys(nationality.dropdowns)).toEqual(["selectedNationality"]);
    expect(nationality.dropdowns.selectedNationality).toEqual(expect.arrayContaining(["Select", "French", "Swiss"]));
  });

  test("an error summary after a refused answer, squashed", async () => {
    await open(`${HI}/your-health/check-your-conditions`);
    await act([CONTINUE], `${HI}/your-health/check-your-conditions`);
    expect(await look()).toEqual({
      ...empty,
      url: `${sandbox.origin}${HI}/your-health/check-your-conditions`,
      title: `Error: Your health conditions${TITLE}`,
      error: "There is a problem Add at least one condition",
      bulletListNames: ["Add at least one condition"],
    });
  });

  test("conditions added through the pages are the summary list's names", async () => {
    for (const [name, start] of [
      ["Asthma", "2019"],
      ["Rheumatoid arthritis", "About 2 years ago"],
    ]) {
      await open(`${HI}/your-health/check-your-conditions`);
      await act([{ do: "click", selector: "main #add-another-button" }], /\/what-condition$/);
      await act([fill("conditionName", name), fill("approximateStartDate", start), CONTINUE], /\/about-condition$/);
      await act([{ do: "fill", selector: 'main textarea[name="aboutCondition"]', value: `How ${name} affects me` }, CONTINUE], `${HI}/your-health/check-your-conditions`);
    }
    const list = await look();
    expect(list).toMatchObject({ error: null, summaryListNames: ["Asthma", "Rheumatoid arthritis"], taskRows: [] });
    // The rows the read-back reads: name and start, and each condition's own Change and Remove links.
    expect(list.summaryRows!.map((r) => [r.key, r.value, r.actions.map((a) => a.text)])).toEqual([
      ["Asthma", "2019", ["Change Asthma", "Remove Asthma"]],
      ["Rheumatoid arthritis", "About 2 years ago", ["Change Rheumatoid arthritis", "Remove Rheumatoid arthritis"]],
    ]);
    expect(list.summaryRows![0].actions[1].href).toMatch(/^\/health-information\/remove-condition\/[0-9a-f-]{36}$/);
  });

  test("a professional added through the pages is the add-another page's bullet; its address uses a select", async () => {
    await open(`${REG}/about-your-health-health-professional-details`);
    await act(
      [
        fill("name", "Dr Amara Okafor"),
        fill("profession", "GP"),
        fill("phoneNumber", "01910000000"),
        fill("address[address1]", "1 Sandbox Street"),
        fill("address[address3]", "Newcastle"),
        fill("address[address4]", "Tyne and Wear"),
        { do: "select", selector: 'main select[name="address[country]"]', option: "England" },
        fill("address[postcode]", "NE1 1AA"),
        fill("lastContact", "About a month ago"),
        CONTINUE,
      ],
      `${REG}/about-your-health-health-professional-add-another`,
    );
    const page = await look();
    expect(page).toMatchObject({ error: null, bulletListNames: ["Dr Amara Okafor"], summaryListNames: [], tickboxes: [] });
    expect(page.title).toBe(`Are there any other health or care professionals you want to tell us about?${TITLE}`);
  });

  test("tick boxes in page order with their ticked state", async () => {
    await open(`${REG}/presence-eea-question`);
    const before = await look();
    expect(before.tickboxes).toEqual([
      { value: "pensionOrBenefit", ticked: false },
      { value: "insurance", ticked: false },
      { value: "none", ticked: false },
    ]);
    await carryOut([{ do: "tick", selector: 'main input[type="checkbox"][value="insurance"]', ticked: true }]);
    await shell.form!.waitForFunction(() => (document.querySelector('input[value="insurance"]') as HTMLInputElement).checked);
    expect((await look()).tickboxes.map((t) => t.ticked)).toEqual([false, true, false]);
  });

  test("the task list follows the claim: the conditions row once its answers are checked", async () => {
    await open(`${HI}/your-health/check-your-conditions`);
    await act([CONTINUE], `${HI}/your-health/check-your-answers`);
    await act([CONTINUE], /./);
    await open(`${HI}/task-list`);
    const rows = (await look()).taskRows;
    expect(rows[0]).toEqual({ name: "Your health conditions", href: `${HI}/your-health/check-your-conditions`, status: "Completed" });
    expect(rows.slice(1).map((r) => r.status)).not.toContain("Completed");
  });
});

test("TIDY_PAGE hides the sandbox's header, phase banner, footer and skip link", async () => {
  await open("/eligibility/check-if-eligible");
  const display = () =>
    shell.form!.evaluate(() =>
      [".govuk-header", ".govuk-phase-banner", ".govuk-footer", ".govuk-skip-link", "main"].map((s) => {
        const el = document.querySelector(s);
        return el ? getComputedStyle(el).display : "absent";
      }),
    );
  const before = await display();
  expect(before.slice(0, 4)).not.toContain("none");
  expect(before).not.toContain("absent");
  await shell.invoke("inject_form", { script: TIDY_PAGE });
  await shell.form!.waitForFunction(() => getComputedStyle(document.querySelector(".govuk-header")!).display === "none");
  expect(await display()).toEqual(["none", "none", "none", "none", before[4]]);
});
