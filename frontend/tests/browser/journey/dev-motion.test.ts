import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launch } from "../harness";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { apiCalls, onRoute, PHONE, seedAndOpen } from "./steps";
import { keyOf } from "../../signed-in";
import { changeStoredEvidence } from "../evidence-store";

let page: Page;
const h = useBrowserPerFile((opened) => {
  page = opened;
});

const DECLARATION = keyOf("pip_declaration", PHONE);
const NO_EVIDENCE = keyOf("pip_no_evidence", PHONE);
const EVIDENCE_DB = keyOf("quillory-evidence", PHONE);
const TICKS = keyOf("dwp_prep_ticks", PHONE);
const DEVICE_JOURNEY = {
  [DECLARATION]: '{"name":"Tamsin Penhallow","signedAt":"2025-03-04T10:00:00.000Z"}',
  [TICKS]: '{"personal":true,"gp":true,"abroad":false,"stays":false}',
  [NO_EVIDENCE]: "true",
};

/** Stores one evidence file in the account's evidence database. */
const storeEvidenceFile = (p: Page) => changeStoredEvidence(p, EVIDENCE_DB, { add: [{ name: "letter.pdf", type: "application/pdf", bytes: new Uint8Array([37, 80, 68, 70]) }] });

function storedEvidenceNames(p: Page) {
  return p.evaluate(
    (db) =>
      new Promise<string[]>((resolve, reject) => {
        const req = indexedDB.open(db, 1);
        req.onupgradeneeded = () => req.result.createObjectStore("files", { keyPath: "name" });
        req.onsuccess = () => {
          const get = req.result.transaction("files").objectStore("files").getAllKeys();
          get.onsuccess = () => {
            req.result.close();
            resolve(get.result.map(String));
          };
        };
        req.onerror = () => reject(req.error);
      }),
    EVIDENCE_DB,
  );
}

const deviceState = (p: Page) =>
  p.evaluate((keys) => Object.fromEntries(keys.map((key) => [key, localStorage.getItem(key)])), Object.keys(DEVICE_JOURNEY));

describe("developer tools", () => {
  it("are refused to an account that is not a developer's", async () => {
    await seedAndOpen(h, page, "/dev", { role: "claimant" });
    await settle(page, "dev");
    await onRoute(page, "dev").getByRole("alert").getByText("Developer tools are for developer accounts only").waitFor();
    expect(await onRoute(page, "dev").getByRole("button", { name: "Reset" }).count()).toBe(0);
    expect(await apiCalls(h)).not.toContain("POST /api/mobile/pip-dev-tools/reset");
  });

  it("fill skips the call; reset wipes the claim and everything on the device, and says so only when done", async () => {
    await seedAndOpen(h, page, "/", { role: "dev", claim: { stage: "not_started", niNumber: "QQ123456C" } }, DEVICE_JOURNEY);
    await settle(page, "index");
    await storeEvidenceFile(page);
    await h.open(page, "/dev");
    await settle(page, "dev");
    const dev = onRoute(page, "dev");
    await dev.getByText("Adds a complete answer object (Rowena Jane Fairweather) to your claim.").waitFor();

    await dev.getByRole("button", { name: "Fill" }).click();
    await dev.locator('[data-part="dev-result"]').getByText(/^Answer object \S+ is complete$/).waitFor();
    const status = await h.control<{ status: { stage: string } }>("PATCH", `/__standin/accounts/${PHONE}/claim`, {});
    expect(status.status.stage).toBe("ready");

    // A refused reset touches nothing on the device.
    await h.fault({ method: "POST", path: "/api/mobile/pip-dev-tools/reset", kind: "status", status: 500, body: { error: "Resets are resting" } });
    await dev.getByRole("button", { name: "Reset" }).click();
    await dev.getByText("Reset failed: Resets are resting").waitFor();
    expect(await deviceState(page)).toEqual(DEVICE_JOURNEY);
    expect(await storedEvidenceNames(page)).toEqual(["letter.pdf"]);

    await dev.getByRole("button", { name: "Reset" }).click();
    await dev.getByText("Fresh: PIP progress wiped in BRIX and on this device").waitFor();
    expect(await deviceState(page)).toEqual({ [DECLARATION]: null, [TICKS]: null, [NO_EVIDENCE]: "false" });
    expect(await storedEvidenceNames(page)).toEqual([]);
    expect((await h.control<{ status: { stage: string } }>("PATCH", `/__standin/accounts/${PHONE}/claim`, {})).status).toEqual({ stage: "not_registered" });
    expect(await page.evaluate(() => localStorage.getItem("brix_session_token"))).not.toBeNull();
  });
});

describe("motion", () => {
  const ringTransform = (p: Page) => p.locator('[data-part="ring"]').evaluate((el) => (el as HTMLElement).style.transform);
  const nextFrame = (p: Page) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

  async function ring(p: Page) {
    await seedAndOpen(h, p, "/call-marlo", { claim: { stage: "in_progress", completed: 2, total: 12 } });
    await settle(p, "call-marlo");
    await onRoute(p, "call-marlo").getByRole("button", { name: "Ask Marlo to call me back" }).click();
    await p.locator('[data-part="ringing-moment"]').getByText("She carries on from your last topic").waitFor();
  }

  it("under reduced motion the stamp and the sheets are in place at once and the ring stays still", async () => {
    await seedAndOpen(h, page, "/register-dwp", { claim: { stage: "not_registered" } });
    await settle(page, "register-dwp");
    await onRoute(page, "register-dwp").getByRole("button", { name: "I’ve registered my claim" }).click();
    await page.locator('[data-part="stamp"]').waitFor();
    expect(await page.locator('[data-part="stamp"]').evaluate((el) => (el as HTMLElement).style.opacity)).toBe("1");
    expect(await page.locator('[data-part="registered-moment"] [data-part="sheet"]').evaluate((el) => (el as HTMLElement).style.transform)).toBe("translateY(0px)");

    await ring(page);
    const first = await ringTransform(page);
    await nextFrame(page);
    await nextFrame(page);
    expect(await ringTransform(page)).toBe(first);
    expect(await page.locator('[data-part="ringing-moment"] [data-part="sheet"]').evaluate((el) => (el as HTMLElement).style.transform)).toBe("translateY(0px)");
  });

  it("otherwise the stamp lands and the ring keeps spreading", async () => {
    const b = await launch({ reducedMotion: "no-preference" });
    try {
      const p = b.page;
      await seedAndOpen(h, p, "/register-dwp", { claim: { stage: "not_registered" } });
      await settle(p, "register-dwp");
      await onRoute(p, "register-dwp").getByRole("button", { name: "I’ve registered my claim" }).click();
      const stamp = p.locator('[data-part="stamp"]');
      await stamp.waitFor();
      await p.waitForFunction(() => (document.querySelector('[data-part="registered-moment"] [data-part="sheet"]') as HTMLElement).style.transform === "translateY(0px)");
      expect(await stamp.evaluate((el) => (el as HTMLElement).style.transform)).toBe("rotate(-12deg) scale(1)");

      await ring(p);
      const seen = new Set<string>();
      await expect.poll(async () => {
        seen.add(await ringTransform(p));
        return seen.size;
      }).toBeGreaterThan(2);
    } finally {
      await b.close();
    }
  });
});
