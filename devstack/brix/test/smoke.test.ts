import assert from "node:assert/strict";
import { test } from "node:test";
import { startStandIn } from "../src/server";

test("starts on free loopback ports and stops", async () => {
  const standIn = await startStandIn({ port: 0, controlPort: 0, scryptCost: 1024 });
  try {
    assert.match(standIn.api, /^http:\/\/127\.0\.0\.1:\d+$/);
    const res = await fetch(`${standIn.api}/api/mobile/nowhere`);
    assert.equal(res.status, 404);
    assert.deepEqual(await res.json(), { error: "Not found" });
  } finally {
    await standIn.close();
  }
});
