import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { DROP_EVERY_RESEND, launch } from "../harness";
import { UNREACHABLE_TEXT } from "../../../foundation/brix";
import { apiCalls, expectNoSeriousViolations, holdRequests, latestCode, requestLog, settle, shot, useBrowserPerFile } from "./helpers";

let page: Page;
const h = useBrowserPerFile((opened) => (page = opened));

const NEW_PHONE = "07700 900555";
const PASSWORD = "larkspur-meadow";

const button = (name: string) => page.getByRole("button", { name, exact: true });
const field = (label: string) => page.getByLabel(label, { exact: true });
// The alert lines with text (the live regions stay on the page while empty).
const alertLines = async () => (await page.locator('[data-route="manage-account"] [role="alert"]').allInnerTexts()).filter(Boolean);
// The error summary's lines, each a link to its field.
const summary = () => page.locator('[data-route="manage-account"] [data-part="error-summary"]');
const summaryLines = async () => ((await summary().count()) ? await summary().getByRole("link").allInnerTexts() : []);


async function openSignedOut(path = "/manage-account") {
  await h.open(page, path, { storage: {} });
  await settle(page, "manage-account");
}

describe("a new claimant's way through the account screens", () => {
  it("creates an account, confirms it, takes the tour, signs out and in, resets the password, edits and deletes", async () => {
    await openSignedOut();
    await page.getByRole("heading", { name: "Welcome back." }).waitFor();
    await button("Create an account instead").click();

    await field("First name").fill("Morwenna");
    await field("Surname").fill("Trelawney");
    await field("Email (optional)").fill("morwenna@example.com");
    await field("Mobile number").fill(NEW_PHONE);
    await field("Password").fill(PASSWORD);
    await field("Confirm password").fill(PASSWORD);
    await button("Create account").click();

    await page.getByText(`We've texted a 6-digit code to ${NEW_PHONE}.`).waitFor();
    // "Change details" brings every field back as last submitted.
    await button("Change details").click();
    expect(await field("Surname").inputValue()).toBe("Trelawney");
    expect(await field("Confirm password").inputValue()).toBe(PASSWORD);
    await button("Create account").click();
    await page.getByText(`We've texted a 6-digit code to ${NEW_PHONE}.`).waitFor();

    const verify = button("Verify");
    const code = await latestCode(h, NEW_PHONE);
    await field("Code").fill(code.slice(0, 5));
    await verify.click();
    await expect.poll(summaryLines).toEqual(["Enter all 6 digits of the code"]);
    await field("Code").fill(code);
    await verify.click();

    // A device that has not seen the tour is shown it; skipping lands on home.
    await settle(page, "tour");
    await button("Skip").click();
    await settle(page, "index");
    await page.locator('[data-part="pip-tile"][data-stage="not_registered"]').waitFor();

    // Account: the claim link, then the details edited.
    await button("Account").first().click();
    await settle(page, "manage-account");
    await page.getByText("Your account is linked to your claim:").waitFor();
    await page.getByText("QL-204555").waitFor();
    await button("Edit my details").click();
    await field("First name").fill("Wenna");
    await field("Address line 1").fill("7 Harbour Row");
    await field("Town or city").fill("Padstow");
    await field("Postcode").fill("PL28 8AA12345");
    await button("Save").click();
    expect(await summaryLines()).toEqual(["Enter a UK postcode"]);
    await field("Postcode").fill("PL28 8AA");
    await button("Save").click();
    await page.getByText("Your details are saved.").waitFor();
    await page.getByText("Wenna Trelawney").waitFor();
    await page.getByText(/7 Harbour Row\s+Padstow\s+PL28 8AA/).waitFor();

    // Sign out, then in again: the tour has been seen, so home comes next.
    await button("Sign out").click();
    await page.getByText("You are signed out.").waitFor();
    await page.getByRole("heading", { name: "Welcome back." }).waitFor();
    await field("Mobile number").fill("07700900555");
    expect(await page.getByText("You are signed out.").count()).toBe(1);
    await field("Password").fill(PASSWORD);
    await button("Sign in").click();
    await settle(page, "index");
    expect(await page.evaluate(() => localStorage.getItem("tour_seen"))).toBe("yes");
    await button("Account").first().click();
    await settle(page, "manage-account");
    await page.getByText("Wenna Trelawney").waitFor();

    // Delete: the confirmation, then the create form with the notice.
    await button("Delete my account").click();
    await page.getByRole("heading", { name: "Delete your account?" }).waitFor();
    await button("Cancel").click();
    await page.getByRole("heading", { name: "Delete your account?" }).waitFor({ state: "detached" });
    await button("Delete my account").click();
    await page.locator('[aria-live="polite"]').getByRole("button", { name: "Delete my account" }).click();
    await page.getByText("Your account has been deleted.").waitFor();
    await page.getByRole("heading", { name: "Create account" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("brix_session_token"))).toBeNull();

    // With the session gone, the home route stays on the account screen.
    await page.goto(h.url("/"));
    await settle(page, "manage-account");
  });

  it("resets a forgotten password and lands home", async () => {
    await openSignedOut();
    await page.evaluate(() => localStorage.setItem("tour_seen", "yes"));
    await button("Forgot your password?").click();
    await field("Mobile number").fill("07700 900417");
    await button("Text me a code").click();
    await page.getByText("If 07700 900417 has an account, we've texted it a 6-digit code.").waitFor();
    await field("Code").fill(await latestCode(h, "07700900417"));
    await field("New password").fill("short");
    await page.getByText("Use at least 8 characters").waitFor();
    await field("New password").fill("new-larkspur-2");
    await field("Confirm new password").fill("new-larkspur-3");
    await page.getByText("Passwords do not match").waitFor();
    await h.clearRequests();
    await button("Set new password").click();
    await expect.poll(summaryLines).toEqual(["Passwords do not match"]);
    expect(await apiCalls(h)).toEqual([]);
    await field("Confirm new password").fill("new-larkspur-2");
    await button("Set new password").click();
    await settle(page, "index");
    const reset = (await requestLog(h)).find((e) => e.path === "/api/mobile/account/password-reset/confirm" && e.method === "POST");
    expect(Object.keys(JSON.parse(reset!.body))).toEqual(["phone", "code", "newPassword"]);
    expect(JSON.parse(reset!.body).phone).toBe("07700 900417");
  });
});

describe("the create form refuses bad input without calling the back end", () => {
  const good = { "First name": "Ada", Surname: "Byron", "Email (optional)": "", "Mobile number": "07700900777", Password: "abcdefgh", "Confirm password": "abcdefgh" };
  const cases: [string, Partial<typeof good>, string[]][] = [
    ["an empty form", { "First name": "", Surname: "", "Mobile number": "", Password: "", "Confirm password": "" }, ["Enter your first name", "Enter your surname", "Enter your mobile number", "Enter a password"]],
    ["a blank first name", { "First name": "   " }, ["Enter your first name"]],
    ["a blank surname", { Surname: " " }, ["Enter your surname"]],
    ["an e-mail without a dot after the at sign", { "Email (optional)": "ada@example" }, ["Enter a valid email address"]],
    ["a number with 44 and no plus", { "Mobile number": "447700900777" }, ["Enter a UK mobile number starting 07"]],
    ["a ten-digit number", { "Mobile number": "0770090077" }, ["Enter a UK mobile number starting 07"]],
    ["a 7-character password", { Password: "abcdefg", "Confirm password": "abcdefg" }, ["Use at least 8 characters"]],
    ["a confirmation that differs", { "Confirm password": "abcdefgX" }, ["Passwords do not match"]],
    ["no confirmation", { "Confirm password": "" }, ["Confirm your password"]],
  ];

  it.each(cases)("%s", async (_name, change, messages) => {
    await openSignedOut();
    await button("Create an account instead").click();
    for (const [label, value] of Object.entries({ ...good, ...change })) await field(label).fill(value);
    await h.clearRequests();
    await button("Create account").click();
    await expect.poll(summaryLines).toEqual(messages);
    expect(await apiCalls(h)).toEqual([]);
  });

  it("sends a number written with blanks, hyphens or +44 as typed", async () => {
    await openSignedOut();
    await button("Create an account instead").click();
    for (const [label, value] of Object.entries({ ...good, "Mobile number": "+44 7700-900 777" })) await field(label).fill(value);
    await h.clearRequests();
    await button("Create account").click();
    await page.getByText("We've texted a 6-digit code to +44 7700-900 777.").waitFor();
    const signUp = (await requestLog(h)).find((e) => e.method === "POST");
    expect(JSON.parse(signUp!.body).phone).toBe("+44 7700-900 777");
  });
});

describe("the details card refuses bad input without calling the back end", () => {
  it.each([
    ["a blank first name", "First name", " ", "Enter your first name"],
    ["a blank surname", "Surname", "", "Enter your surname"],
    ["an 11-character postcode", "Postcode", "BH14 8QT123", "Enter a UK postcode"],
  ])("%s", async (_name, label, value, message) => {
    const { sessionToken } = await h.seed({ phone: "07700900321", password: "abcdefgh1", leadRef: "QL-1", sessionToken: "seeded-session-token-321" });
    await h.open(page, "/manage-account", { sessionToken: sessionToken! });
    await settle(page, "manage-account");
    await button("Edit my details").click();
    await field(label).fill(value);
    await h.clearRequests();
    await button("Save").click();
    await expect.poll(summaryLines).toEqual([message]);
    expect(await apiCalls(h)).toEqual([]);
  });
});

describe("failures on the account screen", () => {
  it("signs in with a refusal shown in the summary, and keeps the step", async () => {
    await openSignedOut();
    await field("Mobile number").fill("07700900417");
    await field("Password").fill("not-the-password");
    await button("Sign in").click();
    await expect.poll(summaryLines).toEqual(["That mobile number or password isn’t right."]);
    expect(await alertLines()).toEqual([await summary().innerText()]);
    await page.getByRole("heading", { name: "Welcome back." }).waitFor();
  });

  it("clears a stored token the back end refuses, without a message", async () => {
    await h.open(page, "/manage-account", { sessionToken: "expired-session-token-0000" });
    await settle(page, "manage-account");
    await page.getByRole("heading", { name: "Welcome back." }).waitFor();
    expect(await alertLines()).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("brix_session_token"))).toBeNull();
  });

  it("keeps the stored token when the back end cannot be reached on opening", async () => {
    const { sessionToken } = await h.seed({ phone: "07700900322", password: "abcdefgh1", sessionToken: "seeded-session-token-322" });
    await h.fault({ method: "GET", path: "/api/mobile/account", kind: "drop", times: DROP_EVERY_RESEND });
    await h.open(page, "/manage-account", { sessionToken: sessionToken! });
    await settle(page, "manage-account");
    await expect.poll(alertLines).toEqual([UNREACHABLE_TEXT]);
    expect(await page.evaluate(() => localStorage.getItem("brix_session_token"))).toBe(sessionToken);
  });

  it("shows a busy sign-in button while the back end is slow", async () => {
    await openSignedOut();
    const release = await holdRequests(page, `${h.info.api}/api/mobile/account/sign-in`);
    try {
      await field("Mobile number").fill("07700900417");
      await field("Password").fill("quillory-demo-claimant");
      await button("Sign in").click();
      const busy = page.getByRole("button", { name: "Signing in…" });
      await busy.waitFor();
      expect(await busy.getAttribute("aria-busy")).toBe("true");
      expect(await button("Create an account instead").getAttribute("aria-disabled")).toBe("true");
    } finally {
      await release();
    }
    await settle(page, "tour");
  });

  it.each<[string, string, string, { kind: string; status: number; body?: unknown }]>([
    ["sign-up answered 204", "POST", "/api/mobile/account/sign-up", { kind: "empty", status: 204 }],
    ["sign-up answered with an empty 200", "POST", "/api/mobile/account/sign-up", { kind: "empty", status: 200 }],
    ["sign-up answered without an accountId", "POST", "/api/mobile/account/sign-up", { kind: "status", status: 201, body: { id: "x" } }],
  ])("%s: the create step stays with the status on the problem line", async (_name, method, path, fault) => {
    await openSignedOut();
    await button("Create an account instead").click();
    for (const [label, value] of Object.entries({ "First name": "Ada", Surname: "Byron", "Mobile number": "07700900777", Password: "abcdefgh", "Confirm password": "abcdefgh" }))
      await field(label).fill(value);
    await h.fault({ method, path, ...fault });
    await button("Create account").click();
    await expect.poll(alertLines).toEqual([`BRIX returned ${fault.status}`]);
    await page.getByRole("heading", { name: "Create account" }).waitFor();
    expect(await page.getByText("We've texted a 6-digit code").count()).toBe(0);
  });

  it.each<[string, { kind: string; status: number; body?: unknown }]>([
    ["204", { kind: "empty", status: 204 }],
    ["an empty 200", { kind: "empty", status: 200 }],
  ])("an account answered with %s on opening shows sign-in with the status, the token kept", async (_name, fault) => {
    const { sessionToken } = await h.seed({ phone: "07700900325", password: "abcdefgh1", sessionToken: "seeded-session-token-325" });
    await h.fault({ method: "GET", path: "/api/mobile/account", ...fault });
    await h.open(page, "/manage-account", { sessionToken: sessionToken! });
    await settle(page, "manage-account");
    await expect.poll(alertLines).toEqual([`BRIX returned ${fault.status}`]);
    await page.getByRole("heading", { name: "Welcome back." }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("brix_session_token"))).toBe(sessionToken);
  });

  it("offers Dev tools only to developer accounts", async () => {
    for (const [role, shown] of [["claimant", 0], ["dev", 1]] as const) {
      const { sessionToken } = await h.seed({ phone: "07700900323", password: "abcdefgh1", role, sessionToken: `seeded-session-token-${role}` });
      await h.open(page, "/manage-account", { sessionToken: sessionToken! });
      await settle(page, "manage-account");
      await button("Sign out").waitFor();
      expect(await button("Dev tools").count()).toBe(shown);
    }
  });
});

describe("account screens: look and accessibility", () => {
  for (const scheme of ["light", "dark"] as const) {
    it(`every step in ${scheme}`, async () => {
      const b = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
      const p = b.page;
      try {
        const btn = (name: string) => p.getByRole("button", { name, exact: true });
        await p.goto(h.url("/manage-account"));
        await settle(p, "manage-account");
        await p.getByRole("heading", { name: "Welcome back." }).waitFor();
        await shot(p, "sign-in", scheme);
        await expectNoSeriousViolations(p, "sign-in");
        await btn("Create an account instead").click();
        await btn("Create account").click();
        await p.getByRole("link", { name: "Enter your first name" }).waitFor();
        await shot(p, "create-errors", scheme);
        await expectNoSeriousViolations(p, "create account");
        await btn("Already have an account? Sign in").click();
        await btn("Forgot your password?").click();
        await shot(p, "forgot-password", scheme);
        await expectNoSeriousViolations(p, "forgotten password");
        await p.getByLabel("Mobile number", { exact: true }).fill("07700900417");
        await btn("Text me a code").click();
        await p.getByLabel("New password", { exact: true }).fill("short");
        await shot(p, "reset-password", scheme);
        await expectNoSeriousViolations(p, "reset password");

        const { sessionToken } = await h.seed({ phone: "07700900324", password: "abcdefgh1", leadRef: "QL-204324", firstName: "Esyllt", lastName: "Pryce", address: { line1: "2 Mill Lane", line2: "", city: "Bangor", county: "Gwynedd", postcode: "LL57 1AA" }, sessionToken: "seeded-session-token-324" });
        await p.evaluate((t) => localStorage.setItem("brix_session_token", t), sessionToken!);
        await p.goto(h.url("/manage-account"));
        await settle(p, "manage-account");
        await btn("Sign out").waitFor();
        await shot(p, "account", scheme);
        await expectNoSeriousViolations(p, "account");
        await btn("Edit my details").click();
        await shot(p, "account-edit", scheme);
        await expectNoSeriousViolations(p, "editing details");
        await btn("Cancel").click();
        await btn("Delete my account").click();
        await shot(p, "account-delete", scheme);
        await expectNoSeriousViolations(p, "delete confirmation");
      } finally {
        await b.close();
      }
    });
  }
});

/** What a screen reader hears of a field: whether it is marked invalid, and its description. */
const fieldState = (label: string) =>
  field(label).evaluate((el) => {
    const description = (el.getAttribute("aria-describedby") ?? "")
      .split(/\s+/)
      .filter(Boolean)
      .map((id) => document.getElementById(id)?.textContent?.trim() ?? "")
      .join(" ");
    return `${el.getAttribute("aria-invalid") === "true" ? "invalid" : "valid"}${description ? `: ${description}` : ""}`;
  });

/** The focused element: the summary, or a field's label. */
const focused = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "body";
    if (el.closest('[data-part="error-summary"]') === el) return "summary";
    return el.getAttribute("aria-label") ?? el.tagName.toLowerCase();
  });

describe("account form errors, as claimants meet them on government services", () => {
  const CREATE_FIELDS = ["First name", "Surname", "Email (optional)", "Mobile number", "Password", "Confirm password"];

  it("an empty create-account form: one summary takes focus and links each field, marked invalid and described by its message, which goes once put right", async () => {
    await openSignedOut();
    await button("Create an account instead").click();
    await button("Create account").focus();
    await page.keyboard.press("Enter");
    await expect.poll(focused).toBe("summary");
    const summaryText = await summary().innerText();
    const first = {
      heading: await summary().getByRole("heading").innerText(),
      lines: await summaryLines(),
      alerts: await alertLines(),
      fields: await Promise.all(CREATE_FIELDS.map(fieldState)),
    };
    // A link of the summary takes the claimant to its field.
    await summary().getByRole("link", { name: "Enter your surname" }).click();
    const linked = await focused();
    // Putting a field right clears its message there and in the summary; the others stay.
    await field("Surname").fill("Byron");
    await field("Password").fill("short");
    const after = { lines: await summaryLines(), fields: await Promise.all(CREATE_FIELDS.map(fieldState)) };
    expect({ first, linked, after }).toEqual({
      first: {
        heading: "There is a problem",
        lines: ["Enter your first name", "Enter your surname", "Enter your mobile number", "Enter a password"],
        alerts: [summaryText],
        fields: [
          "invalid: Error: Enter your first name",
          "invalid: Error: Enter your surname",
          "valid",
          "invalid: Error: Enter your mobile number",
          "invalid: Error: Enter a password",
          "valid",
        ],
      },
      linked: "Surname",
      after: {
        // A password typed but still too short keeps its message until the next press.
        lines: ["Enter your first name", "Enter your mobile number", "Enter a password"],
        fields: ["invalid: Error: Enter your first name", "valid", "valid", "invalid: Error: Enter your mobile number", "invalid: Error: Enter a password", "valid"],
      },
    });
  });

  it("Enter in an empty sign-in form says what is missing; a wrong sign-in is tied to both fields until one changes", async () => {
    await openSignedOut();
    await h.clearRequests();
    await field("Mobile number").press("Enter");
    await expect.poll(focused).toBe("summary");
    const empty = { lines: await summaryLines(), fields: await Promise.all(["Mobile number", "Password"].map(fieldState)), calls: await apiCalls(h) };

    await field("Mobile number").fill("07700900417");
    await field("Password").fill("not-the-password");
    await button("Sign in").click();
    await expect.poll(summaryLines).toEqual(["That mobile number or password isn’t right."]);
    await expect.poll(focused).toBe("summary");
    const refused = { alerts: (await alertLines()).length, fields: await Promise.all(["Mobile number", "Password"].map(fieldState)) };
    await summary().getByRole("link").click();
    const linked = await focused();
    await field("Password").fill("another-try");
    const changed = { lines: await summaryLines(), fields: await Promise.all(["Mobile number", "Password"].map(fieldState)) };

    expect({ empty, refused, linked, changed }).toEqual({
      empty: { lines: ["Enter your mobile number", "Enter your password"], fields: ["invalid: Error: Enter your mobile number", "invalid: Error: Enter your password"], calls: [] },
      refused: {
        alerts: 1,
        fields: ["invalid: Error: That mobile number or password isn’t right.", "invalid: Error: That mobile number or password isn’t right."],
      },
      linked: "Mobile number",
      changed: { lines: [], fields: ["valid", "valid"] },
    });
  });

  it("an empty code says what is missing, and a wrong code is tied to the code field", async () => {
    await openSignedOut();
    await button("Create an account instead").click();
    for (const [label, value] of Object.entries({ "First name": "Ada", Surname: "Byron", "Mobile number": "07700900778", Password: "abcdefgh", "Confirm password": "abcdefgh" }))
      await field(label).fill(value);
    await button("Create account").click();
    await page.getByText("We've texted a 6-digit code to 07700900778.").waitFor();
    await button("Verify").click();
    await expect.poll(summaryLines).toEqual(["Enter the code we texted you"]);
    const empty = await fieldState("Code");
    const code = await latestCode(h, "07700900778");
    await field("Code").fill(`${(Number(code[0]) + 1) % 10}${code.slice(1)}`);
    await button("Verify").click();
    await expect.poll(summaryLines).toEqual(["That code isn’t right. Check the text message and try again."]);
    await expect.poll(focused).toBe("summary");
    expect({ empty, wrong: await fieldState("Code"), alerts: (await alertLines()).length }).toEqual({
      empty: "invalid: Error: Enter the code we texted you",
      wrong: "invalid: Error: That code isn’t right. Check the text message and try again.",
      alerts: 1,
    });
  });
});
