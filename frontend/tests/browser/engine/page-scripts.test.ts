// The page scripts in a real browser, run in the form window of the shell stand-in.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { FORM_PAGE_INIT_SCRIPT } from "../../../engine/form-window";
import { GATE_FAILED, GATE_REFUSED, LOOK, LOOK_TOO_LONG, TIDY_PAGE, accessGate, cssString, doScript } from "../../../engine/page-scripts";
import type { Action, Look, PageMessage } from "../../../engine/types";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { govukPage, startFixtureServer, type FixtureServer } from "./fixture-server";

let shell: ShellStandIn;
let site: FixtureServer;
let foreign: FixtureServer;

beforeAll(async () => {
  [site, foreign] = await Promise.all([startFixtureServer(), startFixtureServer()]);
  shell = await startShellStandIn({});
});

afterAll(async () => {
  await shell?.close();
  await site?.close();
  await foreign?.close();
});

beforeEach(() => {
  site.pages.clear();
  foreign.pages.clear();
  site.gatePosts.length = 0;
  foreign.gatePosts.length = 0;
  site.answerGate(204);
});

/** Opens the form window on an address and waits until its page has loaded. */
async function visit(url: string): Promise<void> {
  shell.forget();
  await shell.invoke("open_form", { url, initScript: FORM_PAGE_INIT_SCRIPT, account: "07700900001" });
  const path = new URL(url).pathname;
  await shell.waitForLoad((u) => new URL(u).pathname === path);
}

async function inject(script: string): Promise<void> {
  await shell.invoke("inject_form", { script });
}

const parsed = (m: string) => JSON.parse(m) as PageMessage;

/** Runs a script and gives the next page message it causes. */
async function nextMessage(script: string): Promise<PageMessage> {
  const before = shell.messages.length;
  await inject(script);
  return parsed(await shell.waitForMessage((m) => shell.messages.indexOf(m) >= before));
}

/** Lets everything injected so far settle: a marker posted after it has arrived. */
async function settle(): Promise<void> {
  const marker = `marker-${Math.random()}`;
  await inject(`FormPageBridge.postMessage(${JSON.stringify(marker)}); true;`);
  await shell.waitForMessage((m) => m === marker);
}

async function look(): Promise<Look> {
  const m = await nextMessage(LOOK);
  if (m.type !== "look") throw new Error(`expected a look, got ${JSON.stringify(m)}`);
  return m.look;
}

/** The action script for the page's last look, as the run controller sends it: for that look's document. */
async function actScript(actions: Action[], seen?: Look): Promise<{ script: string; document: string }> {
  const handle = (seen ?? (await look())).handle!;
  return { script: doScript(actions, handle, site.origin), document: handle.document };
}

/** Looks at the page, then has the form carry out `actions` on what the look saw. */
async function act(actions: Action[], seen?: Look): Promise<void> {
  const { script, document } = await actScript(actions, seen);
  shell.forget();
  await shell.invoke("inject_form", { script, document });
}

/** The same, giving the next page message the actions cause. */
async function actMessage(actions: Action[], seen?: Look): Promise<PageMessage> {
  await act(actions, seen);
  return parsed(await shell.waitForMessage((m) => m.startsWith("{")));
}

/** A look without what only the page's own document can say (its handle). */
const withoutHandle = ({ handle: _handle, ...rest }: Look) => rest;

const form = () => shell.form!;

describe("LOOK", () => {
  test("reports every part of a page, hidden text left out of rendered parts and kept in text contents", async () => {
    site.pages.set(
      "/health-information/task-list",
      govukPage(
        "Task list – PIP claim (sandbox)",
        `<div class="govuk-error-summary"><h2>There is a problem</h2>
           <ul class="govuk-list"><li>Enter   your
             name</li></ul><span style="display:none">hidden words</span></div>
         <ul class="govuk-task-list">
           <li class="govuk-task-list__item"><div class="govuk-task-list__name-and-hint"><a href="/health-information/about-you">About
             you</a><span style="display:none"> (hidden)</span></div><div class="govuk-task-list__status"> Completed </div></li>
           <li class="govuk-task-list__item"><div class="govuk-task-list__name-and-hint">Cannot start</div></li>
           <li class="govuk-task-list__item"><span>No name</span><a href="x">link</a><strong class="govuk-task-list__status">In  progress</strong></li>
         </ul>
         <dl><dt> Asthma <span style="display:none">x</span></dt><dd>ignored</dd><dt>Back pain</dt></dl>
         <select name="country"><option value="e"> England </option><option>Wales</option></select>
         <select name="country"><option>Scotland</option></select>
         <select><option>unnamed</option></select>
         <input type="checkbox" value="none" checked><input type="checkbox" value="walking">`,
        `<select name="outside"><option>x</option></select><ul class="govuk-list"><li>outside main</li></ul><input type="checkbox" value="outside">`,
      ),
    );
    await visit(`${site.origin}/health-information/task-list?x=1`);
    expect(withoutHandle(await look())).toEqual({
      url: `${site.origin}/health-information/task-list?x=1`,
      title: "Task list – PIP claim (sandbox)",
      error: "There is a problem Enter your name",
      taskRows: [
        { name: "About you (hidden)", href: "/health-information/about-you", status: "Completed" },
        { name: "Cannot start", href: null, status: "" },
        { name: "", href: "x", status: "In progress" },
      ],
      summaryListNames: ["Asthma", "Back pain"],
      bulletListNames: ["Enter   your\n             name"],
      dropdowns: { country: ["Scotland"] },
      tickboxes: [
        { value: "none", ticked: true },
        { value: "walking", ticked: false },
      ],
      summaryRows: [],
      controls: {},
    });
  });

  test("a page without any of the lists gives empty lists, no error and no dropdowns", async () => {
    site.pages.set("/plain", govukPage("Plain", "<p>Nothing here</p>"));
    await visit(`${site.origin}/plain`);
    expect(withoutHandle(await look())).toEqual({
      url: `${site.origin}/plain`,
      title: "Plain",
      error: null,
      taskRows: [],
      summaryListNames: [],
      bulletListNames: [],
      dropdowns: {},
      tickboxes: [],
      summaryRows: [],
      controls: {},
    });
  });

  test("reads each summary row's key and value as written, with its action links, and what the page's form controls hold", async () => {
    site.pages.set(
      "/health-information/reading/check-your-answers",
      govukPage(
        "Check your answers",
        `<dl class="govuk-summary-list">
           <div class="govuk-summary-list__row"><dt class="govuk-summary-list__key"> GP  letter.pdf </dt><dd class="govuk-summary-list__value">Two
 lines</dd>
             <dd class="govuk-summary-list__actions"><ul><li><a href="/a/change">Change<span class="govuk-visually-hidden"> GP  letter.pdf</span></a></li><li><a href="/a/remove">Remove</a></li></ul></dd></div>
           <div class="govuk-summary-list__row govuk-summary-list__row--no-actions"><dt class="govuk-summary-list__key">No links</dt><dd class="govuk-summary-list__value"></dd></div>
         </dl>
         <form method="post">
           <input name="name" value="Dr Jane  Smith"><input type="hidden" name="csrf" value="x"><input type="password" name="secret" value="y">
           <textarea name="about">First line
second line</textarea>
           <input type="radio" name="walk" value="less"><input type="radio" name="walk" value="varies" checked>
           <input type="radio" name="unanswered" value="yes">
           <input type="checkbox" name="eea[]" value="a" checked><input type="checkbox" name="eea[]" value="b"><input type="checkbox" name="eea[]" value="none" checked>
           <select name="country"><option value="">Select</option><option value="Wales" selected>Wales</option></select>
           <input type="file" name="file"><button name="action" value="continue">Continue</button>
         </form>
         <input name="outside-a-form" value="z">`,
      ),
    );
    await visit(`${site.origin}/health-information/reading/check-your-answers`);
    const seen = await look();
    expect(seen.summaryRows).toEqual([
      { key: "GP  letter.pdf", value: "Two\n lines", actions: [{ text: "Change GP letter.pdf", href: "/a/change" }, { text: "Remove", href: "/a/remove" }] },
      { key: "No links", value: "", actions: [] },
    ]);
    expect(seen.controls).toEqual({ name: "Dr Jane  Smith", about: "First line\nsecond line", walk: "varies", unanswered: "", "eea[]": ["a", "none"], country: "Wales" });
  });

  // Elements named after the members the look reads wait with it, and stand in for none of them.
  test("run before the document is complete it posts exactly one look, after the load", async () => {
    site.pages.set(
      "/slow",
      govukPage("Slow", `<dl><dt>Late</dt></dl><img src="/held" alt="">`, `<img name="addEventListener" alt=""><img name="readyState" alt=""><form name="title"></form>`),
    );
    shell.forget();
    await shell.invoke("open_form", { url: `${site.origin}/slow`, initScript: FORM_PAGE_INIT_SCRIPT, account: "07700900001" });
    // The page's own world reads the real member past the named element only from the prototype.
    await form().waitForFunction(() => Object.getOwnPropertyDescriptor(Document.prototype, "readyState")!.get!.call(document) === "interactive");
    await inject(LOOK);
    await settle();
    expect(shell.messages.filter((m) => m.startsWith("{"))).toEqual([]);
    site.release();
    const m = parsed(await shell.waitForMessage((x) => x.includes('"look"')));
    expect(m).toMatchObject({ type: "look", look: { title: "Slow", summaryListNames: ["Late"] } });
    await settle();
    expect(shell.messages.filter((x) => x.startsWith("{"))).toHaveLength(1);
  });
});

// A form page whose controls record what happens to them.
const FORM = govukPage(
  "Form",
  `<form>
    <input class="govuk-input" name="first">
    <input class="govuk-input" name="second" value="keep">
    <input type="radio" name="r" value="a"><input type="radio" name="r" value="b" checked>
    <input type="checkbox" name="t" value="x"><input type="checkbox" name="t" value="y" checked>
    <select name="s"><option value="1">One</option><option value="2"> Two </option><option value="Two">Other</option></select>
    <input type="file" name="f">
    <input id="k" name="k">
    <div id="hidden" style="display:none"><button class="b">Go</button></div>
    <button class="b" type="button">Go on</button>
    <button id="continue-button" type="button">Continue</button>
  </form>
  <script>
    window.seen = [];
    for (const type of ["input", "change", "click", "keydown", "keyup", "keypress"]) {
      document.addEventListener(type, (e) => {
        const t = e.target;
        seen.push(type + " " + (t.name || t.id || t.className || t.textContent) + (e.key ? " " + e.key : ""));
      }, true);
    }
  </script>`,
);

describe("doScript", () => {
  beforeEach(async () => {
    site.pages.set("/form", FORM);
    await visit(`${site.origin}/form`);
  });

  const state = () =>
    form().evaluate(() => {
      const q = <T extends Element>(s: string) => document.querySelector(s) as T;
      return {
        first: q<HTMLInputElement>('[name="first"]').value,
        radio: (document.querySelector('[name="r"]:checked') as HTMLInputElement | null)?.value ?? null,
        ticks: Array.from(document.querySelectorAll<HTMLInputElement>('[name="t"]:checked')).map((b) => b.value),
        select: q<HTMLSelectElement>('[name="s"]').value,
        seen: (window as unknown as { seen: string[] }).seen.splice(0),
      };
    });

  test.each<[string, Action[], Record<string, unknown>]>([
    ["fill sets the value and announces it", [{ do: "fill", selector: 'main [name="first"]', value: "Ada" }], { first: "Ada", seen: ["input first", "change first"] }],
    ["choose clicks an unchecked radio", [{ do: "choose", selector: 'main input[value="a"]' }], { radio: "a", seen: ["click r", "input r", "change r"] }],
    ["choose leaves a checked radio alone", [{ do: "choose", selector: 'main input[value="b"]' }], { radio: "b", seen: [] }],
    ["tick true clicks an unticked box", [{ do: "tick", selector: 'main input[value="x"]', ticked: true }], { ticks: ["x", "y"], seen: ["click t", "input t", "change t"] }],
    ["tick false clicks a ticked box", [{ do: "tick", selector: 'main input[value="y"]', ticked: false }], { ticks: [], seen: ["click t", "input t", "change t"] }],
    ["tick leaves a matching box alone", [{ do: "tick", selector: 'main input[value="y"]', ticked: true }], { ticks: ["y"], seen: [] }],
    ["select by value", [{ do: "select", selector: 'main select[name="s"]', option: "2" }], { select: "2", seen: ["input s", "change s"] }],
    ["select by trimmed text, whichever comes first", [{ do: "select", selector: 'main select[name="s"]', option: "Two" }], { select: "2" }],
    ["key sends one key-down only", [{ do: "key", selector: "#k", key: "Escape" }], { seen: ["keydown k Escape"] }],
    ["click clicks the first qualifying candidate", [{ do: "click", selector: "main button.b", visible: true }], { seen: ["click b"] }],
    ["text picks a candidate by its content, any case", [{ do: "click", selector: "main button", text: "CONTINUE" }], { seen: ["click continue-button"] }],
    ["an unknown kind does nothing once its target is found", [{ do: "wave" as Action["do"], selector: "#k" }], { seen: [] }],
  ])("%s", async (_what, actions, expected) => {
    await act(actions);
    await settle();
    expect(await state()).toMatchObject(expected);
    expect(shell.messages.filter((m) => m.startsWith("{"))).toEqual([]);
  });

  test("upload gives the file input one file with the name, type and bytes", async () => {
    const bytes = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x80, 0x0a]);
    await act([{ do: "upload", selector: 'main input[type="file"]', name: "letter (2).pdf", type: "application/pdf", base64: bytes.toString("base64") }]);
    await settle();
    const got = await form().evaluate(async () => {
      const input = document.querySelector('[name="f"]') as HTMLInputElement;
      const f = input.files![0];
      return { count: input.files!.length, name: f.name, type: f.type, bytes: Array.from(new Uint8Array(await f.arrayBuffer())), seen: (window as unknown as { seen: string[] }).seen };
    });
    expect(got).toEqual({ count: 1, name: "letter (2).pdf", type: "application/pdf", bytes: [...bytes], seen: ["input f", "change f"] });
  });

  test.each<[string, Action[], string]>([
    ["a missing target with its own text", [{ do: "click", selector: "#nope", missing: "No continue button" }], "No continue button"],
    ["a missing target without one", [{ do: "click", selector: "main button", text: "Save" }], 'Nothing on the page matches main button "Save"'],
    ["a hidden target when visible is asked", [{ do: "click", selector: "#hidden button", visible: true }], "Nothing on the page matches #hidden button"],
    ["an option that is not there", [{ do: "select", selector: 'main select[name="s"]', option: "Three" }], '"Three" is not an option in main select[name="s"]'],
    ["a selector the page cannot parse", [{ do: "click", selector: "main input##x" }], "is not a valid selector"],
    ["Base64 that does not decode", [{ do: "upload", selector: 'main input[type="file"]', name: "x.pdf", type: "application/pdf", base64: "%%%" }], "correctly encoded"],
  ])("%s posts one error", async (_what, actions, message) => {
    const m = await actMessage(actions);
    expect(m.type).toBe("error");
    expect((m as { message: string }).message).toContain(message);
    await settle();
    expect(shell.messages.filter((x) => x.startsWith("{"))).toHaveLength(1);
  });

  test("the first failure ends the list: earlier actions stay done, later ones are not tried", async () => {
    const m = await actMessage([
      { do: "fill", selector: 'main [name="first"]', value: "done" },
      { do: "click", selector: "#absent", missing: "Second step failed" },
      { do: "fill", selector: 'main [name="second"]', value: "never" },
    ]);
    expect(m).toEqual({ type: "error", message: "Second step failed" });
    expect(await form().evaluate(() => [(document.querySelector('[name="first"]') as HTMLInputElement).value, (document.querySelector('[name="second"]') as HTMLInputElement).value])).toEqual(["done", "keep"]);
  });

  // Only elements the look saw are acted on: one added since is the page changing under the action.
  test.each([
    ["after the look, before the action gives up, is not clicked: the page changed", 1000, { type: "changed" }],
    ["after the action has given up is missed", 1900, { type: "error", message: "Nothing on the page matches #late" }],
  ])("a target added %s", async (_what, delay, expected) => {
    const seen = await look();
    await form().evaluate((ms) => {
      setTimeout(() => {
        const b = document.createElement("button");
        b.id = "late";
        b.onclick = () => (document.title = "late clicked");
        document.querySelector("main")!.append(b);
      }, ms);
    }, delay);
    expect(await actMessage([{ do: "click", selector: "#late" }], seen)).toEqual(expected);
    await form().waitForSelector("#late", { state: "attached" });
    expect(await form().title()).toBe("Form");
  });

  test("a target hidden until an earlier action of the list shows it is acted on", async () => {
    await form().evaluate(() => {
      const late = document.querySelector<HTMLElement>('[name="second"]')!;
      late.style.display = "none";
      document.querySelector('[name="first"]')!.addEventListener("input", () => (late.style.display = ""));
    });
    await act([
      { do: "fill", selector: 'main [name="first"]', value: "shows the next" },
      { do: "fill", selector: 'main [name="second"]', value: "filled once shown" },
    ]);
    await settle();
    expect(await form().inputValue('[name="second"]')).toBe("filled once shown");
    expect(shell.messages.filter((m) => m.startsWith("{"))).toEqual([]);
  });

  // What the look saw of an element must still hold when the action reaches it; otherwise nothing more
  // is done and the run hears that the page changed.
  test.each<[string, (page: Document) => void, Action]>([
    ["a field disabled since the look", (d) => ((d.querySelector('[name="first"]') as HTMLInputElement).disabled = true), { do: "fill", selector: 'main [name="first"]', value: "x" }],
    ["a field in a fieldset disabled since the look", (d) => {
      const set = d.createElement("fieldset");
      set.disabled = true;
      d.querySelector("form")!.append(set);
      set.append(d.querySelector('[name="first"]')!);
    }, { do: "fill", selector: 'main [name="first"]', value: "x" }],
    ["a field whose type changed", (d) => d.querySelector('[name="first"]')!.setAttribute("type", "email"), { do: "fill", selector: 'main [name="first"]', value: "x" }],
    ["a field taken out of the page and put back", (d) => {
      const field = d.querySelector('[name="first"]')!;
      const copy = field.cloneNode() as Element;
      field.replaceWith(copy);
    }, { do: "fill", selector: 'main [name="first"]', value: "x" }],
    ["a radio button whose value changed", (d) => d.querySelector('[name="r"][value="a"]')!.setAttribute("value", "c"), { do: "choose", selector: 'main input[value="c"]' }],
    ["a form made to post elsewhere", (d) => d.querySelector("form")!.setAttribute("action", "http://localhost:9/collect"), { do: "fill", selector: 'main [name="first"]', value: "x" }],
    ["a button made to send its form elsewhere", (d) => {
      const button = d.querySelector("#continue-button")!;
      button.setAttribute("type", "submit");
      button.setAttribute("formaction", "http://localhost:9/collect");
    }, { do: "click", selector: "main #continue-button" }],
  ])("%s is not acted on", async (_what, change, action) => {
    const seen = await look();
    await form().evaluate(`(${change.toString()})(document)`);
    expect(await actMessage([action], seen)).toEqual({ type: "changed" });
    expect(await state()).toMatchObject({ first: "", radio: "b" });
    expect(await form().title()).toBe("Form");
  });

  test("a field outside any form gets no answer", async () => {
    await form().evaluate(() => document.querySelector("main")!.append(Object.assign(document.createElement("input"), { name: "loose" })));
    expect(await actMessage([{ do: "fill", selector: 'main [name="loose"]', value: "x" }])).toEqual({ type: "changed" });
    expect(await form().inputValue('[name="loose"]')).toBe("");
  });

  test("an action for another document, or another look than this page's last ones, does nothing and says the page changed", async () => {
    const old = await look();
    await visit(`${site.origin}/form`);
    // Past the shell's own check (which refuses it, see below), the script itself finds nothing it saw.
    shell.forget();
    await inject(doScript([{ do: "fill", selector: 'main [name="first"]', value: "x" }], old.handle, site.origin));
    expect(parsed(await shell.waitForMessage((m) => m.startsWith("{")))).toEqual({ type: "changed" });
    await expect(shell.invoke("inject_form", { script: doScript([], old.handle, site.origin), document: old.handle!.document })).rejects.toBe("the form window's page changed");
    // A look of this page too old to be kept.
    const first = await look();
    for (let i = 0; i < 4; i++) await look();
    expect(await actMessage([{ do: "fill", selector: 'main [name="first"]', value: "x" }], first)).toEqual({ type: "changed" });
    expect(await state()).toMatchObject({ first: "" });
  });
});

describe("a page too large to report at once", () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => `<dt>Summary row ${i}: the claimant’s answer as the service lists it</dt>`).join("");

  test("its look says so in a message of its own instead of a look the shell would refuse", async () => {
    site.pages.set("/large", govukPage("Large", `<dl>${rows(4000)}</dl>`));
    await visit(`${site.origin}/large`);
    expect(await nextMessage(LOOK)).toEqual({ type: "unsent", reason: LOOK_TOO_LONG });
  });

  test("a refusal of the shell's own is passed on with its text", async () => {
    site.pages.set("/medium", govukPage("Medium", `<dl>${rows(200)}</dl>`));
    await visit(`${site.origin}/medium`);
    shell.limits.pageMessage = 4096;
    try {
      const m = await nextMessage(LOOK);
      expect(m).toMatchObject({ type: "unsent", reason: expect.stringMatching(/^bridge message refused: at least \d+ bytes, more than command `page_message` takes \(4096 bytes\)$/) });
    } finally {
      shell.limits.pageMessage = 256 * 1024;
    }
  });
});

describe("accessGate", () => {
  const KEY = "k&y =ü'()*!~/#%";

  beforeEach(() => {
    for (const s of [site, foreign]) {
      s.pages.set("/sandbox-access", govukPage("Sandbox access", "<h1>Sandbox access</h1>"));
      s.pages.set("*", govukPage("Next", "<h1>Next</h1>"));
    }
  });

  /** Opens a gate page and runs the gate script there; gives the history's length before the script. */
  async function gateFrom(server: FixtureServer, fragment: string): Promise<number> {
    await visit(`${server.origin}/sandbox-access${fragment}`);
    const entries = await form().evaluate(() => history.length);
    shell.forget();
    await inject(accessGate(KEY, site.origin));
    return entries;
  }

  test.each([
    ["the fragment's path", "#/health-information/task-list?x=1", "/health-information/task-list?x=1"],
    ["the start page when there is no fragment", "", "/eligibility/check-if-eligible"],
    ["the start page for an empty fragment", "#", "/eligibility/check-if-eligible"],
    ["the start page for a fragment naming another host", "#//other.example/x", "/eligibility/check-if-eligible"],
    ["the start page for a fragment with a backslash host", "#/\\other.example/x", "/eligibility/check-if-eligible"],
    ["the start page for a fragment with a scheme", "#javascript:alert(1)", "/eligibility/check-if-eligible"],
  ])("sends the key to its own gate, then goes on to %s", async (_what, fragment, next) => {
    const entries = await gateFrom(site, fragment);
    const load = await shell.waitForLoad((u) => new URL(u).pathname !== "/sandbox-access");
    expect(load.url).toBe(site.origin + next);
    expect(site.gatePosts).toEqual([{ contentType: "application/x-www-form-urlencoded", body: "key=" + encodeURIComponent(KEY) }]);
    // The gate page is replaced, not kept in the history.
    expect(await form().evaluate(() => history.length)).toBe(entries);
  });

  test("another origin's gate page never receives the key", async () => {
    await gateFrom(foreign, "#/eligibility/check-if-eligible");
    await settle();
    expect(foreign.gatePosts).toEqual([]);
    expect(new URL(form().url()).pathname).toBe("/sandbox-access");
  });

  test("a page other than the gate is left alone", async () => {
    await visit(`${site.origin}/elsewhere#/x`);
    await inject(accessGate(KEY, site.origin));
    await settle();
    expect(site.gatePosts).toEqual([]);
    expect(new URL(form().url()).pathname).toBe("/elsewhere");
  });

  // The window stays on the gate page and the run hears why: the form never opened.
  test.each([
    ["cannot be sent", "drop" as const, GATE_FAILED],
    ["is answered with a failure", 500, GATE_FAILED],
    ["is refused", 403, GATE_REFUSED],
  ])("a request that %s stays on the gate page and says so", async (_what, answer, message) => {
    site.answerGate(answer);
    await gateFrom(site, "#/next");
    const m = parsed(await shell.waitForMessage((x) => x.startsWith("{")));
    expect(m).toEqual({ type: "error", message });
    await settle();
    expect(new URL(form().url()).pathname).toBe("/sandbox-access");
  });

  test.each([null, undefined, ""])("no gate script for the key %j", (key) => {
    expect(accessGate(key, site.origin)).toBe("");
  });
});

test("TIDY_PAGE hides the page furniture and nothing else", async () => {
  site.pages.set("/tidy", govukPage("Tidy", `<h1 class="govuk-heading-l">Question</h1>`));
  await visit(`${site.origin}/tidy`);
  await inject(TIDY_PAGE);
  await settle();
  const shown = await form().evaluate(() =>
    [".govuk-header", ".govuk-phase-banner", ".govuk-footer", ".govuk-skip-link", "main", "h1"].map((s) => getComputedStyle(document.querySelector(s)!).display),
  );
  expect(shown).toEqual(["none", "none", "none", "none", "block", "block"]);
});

test("every script declares no globals and can run twice in one page", async () => {
  site.pages.set("/sandbox-access", govukPage("Gate", `<input name="n">`));
  site.pages.set("/twice", govukPage("Twice", `<form method="post"><input name="n"></form><dl><dt>One</dt></dl>`));
  await visit(`${site.origin}/twice`);
  const { script: fill } = await actScript([{ do: "fill", selector: 'main [name="n"]', value: "x" }]);
  shell.forget();
  const globals = () => form().evaluate(() => Object.getOwnPropertyNames(window).sort());
  const before = await globals();
  for (const script of [LOOK, LOOK, TIDY_PAGE, TIDY_PAGE, fill, fill, accessGate("k", site.origin), accessGate("k", site.origin)]) {
    expect(await form().evaluate(script)).toBe(true);
  }
  await settle();
  const looks = shell.messages.filter((m) => m.startsWith("{")).map(parsed) as { type: "look"; look: Look }[];
  expect(looks.map((m) => m.type)).toEqual(["look", "look"]);
  expect(withoutHandle(looks[0].look)).toEqual(withoutHandle(looks[1].look));
  expect(await form().inputValue('[name="n"]')).toBe("x");
  expect(await globals()).toEqual(before);
});

describe("values from answers and pages in selectors", () => {
  const tricky = ['x"], main #continue-button, [value="y', 'back\\slash"', "line\nbreak", "tab\tand\u0000nul", "plain", ""];

  test("a value in a quoted attribute selector matches exactly its own element, whatever it holds", async () => {
    site.pages.set("/values", govukPage("Values", `<div id="boxes"></div><button id="continue-button">Continue</button>`));
    await visit(`${site.origin}/values`);
    await form().evaluate((values) => {
      for (const v of values) {
        const box = document.createElement("input");
        box.type = "checkbox";
        box.value = v;
        document.getElementById("boxes")!.append(box);
      }
    }, tricky);
    for (const v of tricky) {
      const selector = `main input[type="checkbox"][value=${cssString(v)}]`;
      const matched = await form().evaluate((s) => Array.from(document.querySelectorAll<HTMLInputElement>(s)).map((e) => e.value), selector);
      // NUL cannot stand in a selector; it reads back as the replacement character, as the browser stores it.
      expect(matched).toEqual(v.includes("\u0000") ? [] : [v]);
    }
  });

  test("data is written into scripts as JSON: a hostile value stays a value", async () => {
    site.pages.set("/json", govukPage("Json", `<form method="post"><input name="n"></form>`));
    await visit(`${site.origin}/json`);
    const value = `"); document.title = "owned"; ("\u2028</script>`;
    await act([{ do: "fill", selector: 'main [name="n"]', value }]);
    await settle();
    expect(await form().evaluate(() => [document.title, (document.querySelector('[name="n"]') as HTMLInputElement).value])).toEqual(["Json", value]);
  });
});
