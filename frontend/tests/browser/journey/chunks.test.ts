// Each journey screen's file is fetched only when that screen is first shown.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { onRoute, seedAndOpen } from "./steps";

let page: Page;
const h = useBrowserPerFile((opened) => {
  page = opened;
});

const JOURNEY_FILES = ["pip", "register-dwp", "call-marlo", "dev", "pip-form", "pip-declaration", "pip-submitted"];

describe("route files", () => {
  it("the home screen loads no journey screen's file; opening the hub loads its own and no other", async () => {
    const scripts: string[] = [];
    page.on("request", (r) => {
      if (r.resourceType() === "script") scripts.push(new URL(r.url()).pathname.replace(/^\/assets\//, "").replace(/-[\w-]{8}\.js$/, ""));
    });
    try {
      await seedAndOpen(h, page, "/", { claim: { stage: "not_registered" } });
      await settle(page, "index");
      await page.locator('[data-part="pip-tile"][data-stage="not_registered"]').waitFor();
      expect(scripts.filter((s) => JOURNEY_FILES.includes(s))).toEqual([]);
      await page.locator('[data-part="pip-tile"]').click();
      await settle(page, "pip");
      expect(scripts.filter((s) => JOURNEY_FILES.includes(s))).toEqual(["pip"]);
      await onRoute(page, "pip").getByRole("button", { name: "Register with the DWP", exact: true }).click();
      await settle(page, "register-dwp");
      expect(scripts.filter((s) => JOURNEY_FILES.includes(s))).toEqual(["pip", "register-dwp"]);
    } finally {
      page.removeAllListeners("request");
    }
  });
});
