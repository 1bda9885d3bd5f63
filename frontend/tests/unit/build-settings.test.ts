// The live service's origin is compiled in: a setting that is not an https origin stops the build,
// since the engine would then take the live service for a sandbox and type placeholders into it.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, expect, test } from "vitest";
import { DEFAULT_LIVE_FORM_ORIGIN, liveFormOrigin } from "../../build/build-settings.mjs";

const FRONTEND = path.resolve(__dirname, "../..");

describe("the live form origin setting", () => {
  test.each([
    [undefined, DEFAULT_LIVE_FORM_ORIGIN],
    ["", DEFAULT_LIVE_FORM_ORIGIN],
    ["https://claim.live.test", "https://claim.live.test"],
    ["https://claim.live.test/", "https://claim.live.test"],
    ["https://Claim.Live.Test:8443", "https://claim.live.test:8443"],
  ])("%j is taken as %s", (value, origin) => {
    expect(liveFormOrigin(value)).toBe(origin);
  });

  test.each([
    "http://apply-for-pip.service.gov.uk",
    "apply-for-pip.service.gov.uk",
    "https://apply-for-pip.service.gov.uk/eligibility",
    "https://apply-for-pip.service.gov.uk?x=1",
    "https://apply-for-pip.service.gov.uk#x",
    "https://user@apply-for-pip.service.gov.uk",
    "https:apply-for-pip.service.gov.uk",
    "https://",
    "https://apply-for-pip.service.gov.uk:99999",
    " https://apply-for-pip.service.gov.uk",
  ])("%j stops the build with what is wrong", (value) => {
    expect(() => liveFormOrigin(value)).toThrow(`QUILLORY_LIVE_FORM_ORIGIN must be an https origin`);
  });

  test("the front-end build refuses such a setting before it writes anything", () => {
    const out = mkdtempSync(path.join(tmpdir(), "live-origin-build-"));
    try {
      const build = spawnSync(process.execPath, [path.join(FRONTEND, "node_modules/vite/bin/vite.js"), "build"], {
        cwd: FRONTEND,
        env: { ...process.env, QUILLORY_LIVE_FORM_ORIGIN: "http://apply-for-pip.service.gov.uk", QUILLORY_FRONTEND_OUT: out },
        encoding: "utf8",
        timeout: 120_000,
      });
      expect(build.status).not.toBe(0);
      expect(build.stdout + build.stderr).toContain('QUILLORY_LIVE_FORM_ORIGIN must be an https origin, "https://" and a host with no path');
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  }, 120_000);
});
