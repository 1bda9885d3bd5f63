import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { apiCalls, hubView, onRoute, pdf, PHONE, seedAndOpen } from "./steps";
import { keyOf } from "../../signed-in";

let page: Page;
const h = useBrowserPerFile((opened) => (page = opened));

const call = () => onRoute(page, "call-marlo");
const button = (scope: ReturnType<typeof onRoute>, name: string) => scope.getByRole("button", { name, exact: true });
const item = (name: string) => call().locator(`[data-item="${name}"]`);
const count = () => call().locator('[data-part="section-count"]').innerText();

async function backToHub() {
  await button(call(), "Close").click();
  await settle(page, "pip");
}

describe("a new claimant's way from the home card to the call", () => {
  it("registers, prepares the four items, asks for the call, and the hub follows each step", async () => {
    await page.addInitScript(() => {
      const opened: string[] = [];
      (window as unknown as { openedUrls: string[] }).openedUrls = opened;
      window.open = ((url: string) => {
        opened.push(String(url));
        return {} as Window;
      }) as typeof window.open;
    });
    await seedAndOpen(h, page, "/");
    await settle(page, "index");
    await page.locator('[data-part="pip-tile"][data-stage="not_registered"]').click();
    await settle(page, "pip");

    expect(await hubView(page)).toEqual({
      badge: "0/3",
      title: "Register with the DWP",
      rows: [["register", "current", "Ring them"], ["call", "locked", "0 of 4 ready"], ["form", "locked", "Locked"]],
      body: "Ring the DWP to start your claim. Your payments are backdated to this call, so the sooner the better. Register with the DWP",
    });
    // A locked row shows only why.
    await onRoute(page, "pip").locator('[data-step="form"]').getByRole("button").click();
    expect((await hubView(page)).body).toBe("Finish your call with Marlo first.");
    await onRoute(page, "pip").locator('[data-step="form"]').getByRole("button").click();
    await button(onRoute(page, "pip"), "Register with the DWP").click();

    // Register step: ticks on the device, the claim line, the confirmation.
    await settle(page, "register-dwp");
    const reg = onRoute(page, "register-dwp");
    await reg.getByRole("checkbox", { name: /^Your GP/ }).click();
    expect(await reg.locator('[data-part="section-count"]').innerText()).toBe("1 of 4");
    await expect
      .poll(async () => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), keyOf("dwp_prep_ticks", PHONE))) ?? "null"))
      .toEqual({ personal: false, gp: true, abroad: false, stays: false });
    await button(reg, "Call the DWP").click();
    expect(await page.evaluate(() => (window as unknown as { openedUrls: string[] }).openedUrls)).toEqual(["tel:08009172222"]);
    await h.clearRequests();
    await button(reg, "I’ve registered my claim").click();
    const moment = reg.locator('[data-part="registered-moment"]');
    await moment.getByText("REGISTERED").waitFor();
    const today = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "long", year: "numeric" }).format(new Date());
    await moment.getByText(today).waitFor();
    expect(await button(reg, "Close").count()).toBe(0);
    expect(await apiCalls(h)).toEqual(["POST /api/mobile/dwp-registered"]);
    await button(reg, "Get ready for my call").click();

    // Call step, replacing the register step: nothing ready, no call yet.
    await settle(page, "call-marlo");
    await expect.poll(count).toBe("0 of 4");
    await call().getByText("Finish all four to unlock the call.").waitFor();
    expect(await button(call(), "Ask Marlo to call me").getAttribute("aria-disabled")).toBe("true");
    await backToHub();
    expect(await hubView(page)).toMatchObject({
      badge: "1/3",
      title: "Your call with Marlo",
      rows: [["register", "done", "Done"], ["call", "current", "0 of 4 ready"], ["form", "locked", "Locked"]],
      // The row chosen earlier stays open while the hub stays on the stack.
      body: "Registered. Your payments are backdated to that call.",
    });
    await onRoute(page, "pip").locator('[data-step="call"]').getByRole("button").first().click();
    expect((await hubView(page)).body).toBe(
      "Four things to have ready, then Marlo rings you and asks about your day-to-day. Up to an hour, whenever suits you. Get ready and call Marlo",
    );
    await button(onRoute(page, "pip"), "Get ready and call Marlo").click();
    await settle(page, "call-marlo");

    // National Insurance number: a refusal, then a saved number.
    const ni = item("ni-number");
    await ni.getByLabel("National Insurance number", { exact: true }).fill("AB12");
    await button(ni, "Save to my claim: National Insurance number").click();
    await ni.getByRole("alert").getByText("Enter a National Insurance number in the right format, like QQ 12 34 56 C").waitFor();
    await ni.getByLabel("National Insurance number", { exact: true }).fill("qq 123456 c");
    await button(ni, "Save to my claim: National Insurance number").click();
    await ni.getByText("QQ 12 34 56 C · saved to your claim, so we can track it after you submit.").waitFor();
    await expect.poll(count).toBe("1 of 4");

    // GP found by search.
    const gp = item("gp");
    await gp.getByLabel("Surgery name or postcode").fill("ls6");
    await gp.getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).click();
    await gp.getByLabel("Your GP’s name").fill("Dr Amara Okafor");
    await gp.getByLabel("When did you last speak to them?").fill("About a month ago");
    await button(gp, "Save to my claim: GP details").click();
    await gp.getByText("Dr Amara Okafor, Hyde Park Medical Practice, LS6 1PL · 0113 496 0102").waitFor();
    await gp.getByText("Last spoke to them: About a month ago").waitFor();

    // Adjustments.
    const adj = item("adjustments");
    await button(adj, "Save to my claim: Adjustments at an assessment").click();
    await adj.getByRole("alert").getByText("Choose yes or no").waitFor();
    await adj.getByRole("radio", { name: "Yes" }).click();
    expect(await adj.getByRole("alert").count()).toBe(0);
    await adj.getByLabel("Tell us about your access needs or adjustments").fill("A ground-floor room, please.");
    await adj.getByText("You have 4972 characters remaining").waitFor();
    await button(adj, "Save to my claim: Adjustments at an assessment").click();
    await adj.getByText("A ground-floor room, please.").waitFor();
    // Changed to No, the description it hides is neither sent nor kept.
    await button(adj, "Change it: Adjustments at an assessment").click();
    await adj.getByRole("radio", { name: "No" }).click();
    await button(adj, "Save to my claim: Adjustments at an assessment").click();
    await adj.getByText("None needed").waitFor();
    const sent = (await h.requests()).filter((r) => r.method === "PUT" && r.path.endsWith("/adjustments")).map((r) => JSON.parse(r.body));
    expect(sent.at(-1)).toEqual({ needed: false, details: "" });
    await expect.poll(count).toBe("3 of 4");

    // Evidence: two files added, one removed, then none, then "no evidence".
    const ev = item("evidence");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), button(ev, "Add a file").click()]);
    await chooser.setFiles([pdf("gp-letter.pdf", 300), pdf("physio notes.pdf", 1536)]);
    await ev.getByText("physio notes.pdf").waitFor();
    const fileTexts = () =>
      ev.locator('[data-part="file"]').evaluateAll((rows) =>
        rows.map((r) => Array.from(r.querySelectorAll("span:not([data-symbol])")).map((e) => e.textContent).join(" ")),
      );
    expect(await fileTexts()).toEqual(["gp-letter.pdf 1 KB", "physio notes.pdf 2 KB"]);
    await expect.poll(count).toBe("4 of 4");
    expect(await ev.getByRole("checkbox").count()).toBe(0);
    await ev.getByRole("button", { name: "Remove gp-letter.pdf" }).click();
    await expect.poll(() => ev.locator('[data-part="file"]').count()).toBe(1);
    await backToHub();
    expect((await hubView(page)).rows[1]).toEqual(["call", "current", "Ready to call"]);
    await button(onRoute(page, "pip"), "Get ready and call Marlo").click();
    await settle(page, "call-marlo");
    await ev.getByText("physio notes.pdf").waitFor();
    await ev.getByRole("button", { name: "Remove physio notes.pdf" }).click();
    await expect.poll(count).toBe("3 of 4");
    await ev.getByRole("checkbox", { name: "I have no evidence to add" }).click();
    await expect.poll(count).toBe("4 of 4");
    expect(await page.evaluate((key) => localStorage.getItem(key), keyOf("pip_no_evidence", PHONE))).toBe("true");

    // The call, then the ringing phone.
    await h.clearRequests();
    await button(call(), "Ask Marlo to call me").click();
    const ringing = call().locator('[data-part="ringing-moment"]');
    await ringing.getByText("Marlo is ringing you now").waitFor();
    await ringing.getByText("Take your time").waitFor();
    expect(await apiCalls(h)).toEqual(["POST /api/mobile/pip-dial"]);
    await button(call(), "Back to my list").click();
    await settle(page, "pip");
    expect(await hubView(page)).toEqual({
      badge: "1/3",
      title: "Your call with Marlo",
      rows: [["register", "done", "Done"], ["call", "current", "0 of 12 topics"], ["form", "locked", "Locked"]],
      body: "Marlo will ring your phone and pick up where you left off. 0 of 12 topics. Carry on by phone",
    });

    // Asking again while Marlo is still ringing is refused, and the button is free again.
    await button(onRoute(page, "pip"), "Carry on by phone").click();
    await settle(page, "call-marlo");
    await call().getByRole("heading", { name: "Carry on with Marlo" }).waitFor();
    await button(call(), "Ask Marlo to call me back").click();
    await call().getByRole("alert").getByText("Marlo is already calling you. Wait a minute before asking again.").waitFor();
    expect(await button(call(), "Ask Marlo to call me back").getAttribute("aria-disabled")).toBeNull();
    const { reports } = await h.control<{ reports: Record<string, { registered: unknown[]; dials: unknown[] }> }>("GET", `/__standin/reports?phone=${PHONE}`);
    expect([reports[PHONE].registered.length, reports[PHONE].dials.length]).toEqual([1, 1]);

    // Once the call is finished, the form step is next.
    await h.control("POST", `/__standin/call/${PHONE}/finish`, { answers: "complete" });
    await backToHub();
    expect(await hubView(page)).toMatchObject({
      badge: "2/3",
      title: "Check and submit your form",
      rows: [["register", "done", "Done"], ["call", "done", "Done"], ["form", "current", ""]],
    });
  });
});
