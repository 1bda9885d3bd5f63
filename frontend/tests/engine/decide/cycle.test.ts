// The decision cycle: page keys, the order of tests on every look, and its stops.
import { describe, expect, it } from "vitest";
import { isFormPage, isSandbox, LIVE_ORIGIN, pageKey } from "../../../engine/decide";
import { complete, CONTINUE, engine, ID, look, LIVE, SANDBOX } from "./helpers";

describe("page keys", () => {
  it.each([
    ["http://127.0.0.1:4100/home?code=1&state=2", { key: "home", stage: 1 }],
    ["http://127.0.0.1:4100/registration/start/", { key: "registration/start", stage: 1 }],
    ["http://127.0.0.1:4100/verify/your-details#top", { key: "verify/your-details", stage: 1 }],
    [`http://127.0.0.1:4100/health-information/upload/${ID}/file`, { key: "upload/<id>/file", stage: 2 }],
    [`http://127.0.0.1:4100/health-information/upload/${ID.toUpperCase()}/file`, { key: `upload/${ID.toUpperCase()}/file`, stage: 2 }],
    ["http://127.0.0.1:4100/health-information/task-list/", { key: "task-list", stage: 2 }],
    // A stage 2 path whose rest begins like a stage 1 one stays a stage 2 page.
    ["http://127.0.0.1:4100/health-information/home", { key: "home", stage: 2 }],
  ])("%s", (url, expected) => {
    expect(pageKey(url, SANDBOX)).toMatchObject(expected);
  });

  it.each([
    ["https://127.0.0.1:4100/home"],
    ["http://127.0.0.1:4101/home"],
    ["http://127.0.0.1/home"],
    ["http://127.0.0.1:4100/homework"],
    ["http://127.0.0.1:4100/health-information"],
    ["http://127.0.0.1:4100/sandbox-access"],
    ["HTTP://127.0.0.1:4100/home"],
    ["javascript:alert(1)"],
    [""],
  ])("%s has none", (url) => {
    expect(pageKey(url, SANDBOX)).toBeUndefined();
    expect(isFormPage(url, SANDBOX)).toBe(false);
  });

  it("isFormPage holds for both stages on the run's origin", () => {
    expect(isFormPage(`${SANDBOX}/eligibility/check-if-eligible`, SANDBOX)).toBe(true);
    expect(isFormPage(`${SANDBOX}/health-information/task-list`, SANDBOX)).toBe(true);
    expect(isFormPage(`${SANDBOX}/health-information/task-list`, "http://127.0.0.1:4101")).toBe(false);
  });
});

describe("isSandbox", () => {
  const host = new URL(LIVE_ORIGIN).host;
  it.each([
    [LIVE_ORIGIN, false],
    [`https://${host.toUpperCase()}`, false],
    [`https://${host}:443`, false],
    [`https://${host}.`, false],
    [`http://${host}`, false],
    [SANDBOX, true],
    ["http://localhost:4100", true],
    [`https://${host}.example`, true],
    [`https://x${host}`, true],
  ])("%s → %s", (origin, expected) => {
    expect(isSandbox(origin)).toBe(expected);
  });

  it("names the target's kind once, when the engine is made", () => {
    expect(engine(complete(), SANDBOX).lines).toEqual([`[PIP] Target: ${SANDBOX} (sandbox)`]);
    expect(engine(complete(), LIVE).lines).toEqual([`[PIP] Target: ${LIVE} (DWP)`]);
  });
});

describe("decide", () => {
  it("stops off the form, naming the page and the way back, and keeps no task rows from it", () => {
    const run = engine(complete());
    const rows = [{ name: "Your health", href: "/x", status: "Completed" }];
    const decision = run.decide(look("/sign-in-or-create", { taskRows: rows }));
    const text = `Not on a PIP form page (${SANDBOX}/sign-in-or-create). Sign in, or get back to ${SANDBOX}/home — the runner follows`;
    expect(decision).toEqual({ actions: [], stop: text });
    expect(run.lines.at(-1)).toBe(`[PAUSE] ${text}`);
    // A page of another origin cannot make the form count as filled.
    expect(run.decide(look("/health-information/submit-application/declaration")).filled).not.toBe(true);
  });

  it("the declaration page is never offered before the form is read back from its task list", () => {
    const run = engine(complete(), SANDBOX, [], true);
    const rows = [{ name: "Your health", href: "/health-information/your-health/check-your-conditions", status: "Completed" }];
    run.decide(look("/health-information/task-list", { taskRows: rows }));
    const before = run.lines.length;
    expect(run.decide(look("/health-information/submit-application/declaration"))).toEqual({ actions: [], goTo: `${SANDBOX}/health-information/task-list`, checking: true });
    expect(run.lines.slice(before)).toEqual(["[PIP] Reading your form back before the declaration, to check it holds what you have now"]);
  });

  describe("the confirmation page", () => {
    it("ends the run only after the declaration page", () => {
      const run = engine(complete());
      const confirmation = look("/health-information/submit-application/confirmation");
      expect(run.decide(confirmation).done).toBeUndefined();
      run.decide(look("/health-information/submit-application/declaration"));
      expect(run.decide(confirmation)).toEqual({ actions: [], done: true });
      expect(run.lines.at(-1)).toBe(`[PIP] Confirmation page reached: ${confirmation.url}`);
    });

    it.each([
      ["/health-information/submit-application/complete", true],
      ["/health-information/Application-Submitted", true],
      [`/health-information/upload/${ID}/success`, true],
      ["/health-information/submit-application/completed", false],
      ["/registration/complete", false],
    ])("after the declaration, %s ends it: %s", (path, done) => {
      const run = engine(complete());
      run.decide(look("/health-information/submit-application/declaration"));
      expect(run.decide(look(path)).done === true).toBe(done);
    });

    it("an upload's success page before the declaration does not end it", () => {
      const run = engine(complete());
      expect(run.decide(look(`/health-information/upload/${ID}/success`))).toMatchObject({ stop: expect.stringContaining("No handler") });
    });
  });

  describe("service errors", () => {
    const error = (path = "/health-information/task-list") => look(path, { title: "Sorry, there is a PROBLEM WITH THE SERVICE – GOV.UK" });

    it("reloads three times in a row by a plain visit of the page's address, then stops", () => {
      const run = engine(complete());
      const page = look("/health-information/task-list#main", { title: "Sorry, there is a problem with the service" });
      for (const n of [1, 2, 3]) {
        expect(run.decide(page)).toEqual({ actions: [], reloadIn: 5000, reloadUrl: `${SANDBOX}/health-information/task-list` });
        expect(run.lines.at(-1)).toBe(`[PIP] DWP service error on "task-list" — reloading in 5s (try ${n} of 3)`);
      }
      expect(run.decide(page)).toEqual({ actions: [], stop: 'DWP keeps showing "Sorry, there is a problem with the service"' });
      expect(run.decide(page).stop).toBeDefined();
    });

    it("a page that came with a server error status is trouble whatever it shows, and is never taken for the declaration, the confirmation or a page to fill", () => {
      const gateway = (path: string, status: number) => ({ ...look(path, { title: "502 Bad Gateway" }), status });
      const paths = ["/health-information/submit-application/declaration", "/health-information/submit-application/confirmation", "/eligibility/check-if-eligible", `/health-information/add-condition/${ID}/about-condition`];
      for (const [status, path] of [500, 502, 503, 504].flatMap((s) => paths.map((p) => [s, p] as const))) {
        const run = engine(complete());
        // The run has been at the declaration, so the confirmation page would end it; it is reading the
        // form back from there, and says so while it loads a page of trouble again.
        run.decide(look("/health-information/submit-application/declaration"));
        for (const n of [1, 2, 3]) {
          expect(run.decide(gateway(path, status))).toEqual({ actions: [], reloadIn: 5000, reloadUrl: SANDBOX + path, checking: true });
          expect(run.lines.at(-1)).toMatch(new RegExp(`^\\[PIP\\] The form's service answered with an error \\(${status}\\) on ".+" — loading the page again in 5s \\(try ${n} of 3\\)$`));
        }
        expect(run.decide(gateway(path, status))).toEqual({
          actions: [],
          stop: `The form's service keeps answering with an error (${status}). Try again in a few minutes: press Stop, then Carry on`,
        });
      }
      // A page that came as it should, or as not found, is read as a page.
      for (const status of [200, 404]) {
        expect(engine(complete()).decide({ ...look("/eligibility/check-if-eligible"), status })).not.toHaveProperty("reloadIn");
      }
    });

    it("counts afresh after a normal page, and counts no steps", () => {
      const run = engine(complete());
      run.decide(error());
      run.decide(error());
      run.decide(look("/eligibility/check-if-eligible"));
      expect(run.decide(error())).toMatchObject({ reloadIn: 5000 });
      expect(run.lines.at(-1)).toContain("(try 1 of 3)");
      run.decide(look("/eligibility/check-if-eligible"));
      expect(run.lines.at(-1)).toBe("[PIP] Step 2: eligibility/check-if-eligible");
    });

    it("reloads the address a form was sent to without sending the form again", () => {
      const run = engine(complete());
      const decision = run.decide(error(`/health-information/add-condition/${ID}/what-condition?x=1`));
      expect(decision.reloadUrl).toBe(`${SANDBOX}/health-information/add-condition/${ID}/what-condition?x=1`);
      expect(decision.actions).toEqual([]);
    });
  });

  it("stops on an error summary before counting a step or asking a handler", () => {
    const run = engine(complete());
    expect(run.decide(look("/eligibility/check-if-eligible", { error: "There is a problem Enter a real postcode" }))).toEqual({
      actions: [],
      stop: "The page shows an error: There is a problem Enter a real postcode",
    });
    run.decide(look("/eligibility/check-if-eligible"));
    expect(run.lines.at(-1)).toBe("[PIP] Step 1: eligibility/check-if-eligible");
  });

  it("handles 400 looks and stops at the 401st", () => {
    const run = engine(complete());
    const page = look("/eligibility/check-if-eligible");
    for (let i = 0; i < 400; i++) expect(run.decide(page)).toEqual({ actions: [CONTINUE] });
    expect(run.decide(page)).toEqual({ actions: [], stop: "Over 400 steps — the runner may be looping" });
  });

  it("stops with the coverage line on a page no handler knows", () => {
    const run = engine(complete());
    expect(run.decide(look("/registration/ready-to-submit-first-stage"))).toEqual({
      actions: [],
      stop: 'No handler for "registration/ready-to-submit-first-stage". Fill the page and click its button — the runner follows',
    });
    expect(run.lines.slice(-2)).toEqual([
      '[COVERAGE] No handler for "registration/ready-to-submit-first-stage"',
      '[PAUSE] No handler for "registration/ready-to-submit-first-stage". Fill the page and click its button — the runner follows',
    ]);
  });

  it("turns any other failure into a stop and goes on deciding", () => {
    let calls = 0;
    const answers = new Proxy(complete(), {
      get(target, name, receiver) {
        if (name === "claimant" && calls++ === 0) throw new Error("the answers went away");
        return Reflect.get(target, name, receiver);
      },
    });
    const run = engine(answers);
    expect(run.decide(look("/eligibility/what-is-your-postcode"))).toEqual({ actions: [], stop: "Unexpected error: the answers went away" });
    expect(run.decide(look("/eligibility/what-is-your-postcode")).stop).toBeUndefined();
  });
});
