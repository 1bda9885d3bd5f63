// The links a summary row carries, as a real service's check-your-answers pages have them: "Change"
// back to the page that asked, showing the saved answer, and "Remove" for an item of a list or an
// uploaded file, through a page that asks first.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import type { HTMLElement } from "node-html-parser";
import { completeSections, HI, PDF, sandboxWithClient } from "./helpers";

const R = (slug: string) => `/registration/${slug}`;

/** Each summary row of a page: key, value and its action links (text with the hidden words, and address). */
function rows(doc: HTMLElement): { key: string; value: string; links: [string, string][] }[] {
  return doc.querySelectorAll("main .govuk-summary-list__row").map((row) => ({
    key: row.querySelector(".govuk-summary-list__key")!.text.trim(),
    value: row.querySelector(".govuk-summary-list__value")!.text.trim(),
    links: row.querySelectorAll(".govuk-summary-list__actions a").map((a) => [a.text.replace(/\s+/g, " ").trim(), a.getAttribute("href") ?? ""]),
  }));
}

describe("summary rows with Change and Remove links", () => {
  const suite = sandboxWithClient();

  test("a section's check-your-answers row leads back to the page that asked, which shows the saved answer", async () => {
    await suite.client.answer(`${HI}/reading/affected-by-condition`, { affected: "yes" });
    await suite.client.answer(`${HI}/reading/difficulties`, { difficulties: "Small print is hard." });
    const list = rows((await suite.client.get(`${HI}/reading/check-your-answers`)).doc);
    assert.deepEqual(
      list.map((r) => [r.value, r.links]),
      [
        ["Yes", [["Change Does your condition affect your ability to read?", `${HI}/reading/affected-by-condition`]]],
        ["Small print is hard.", [["Change Tell us about the difficulties you have reading words or symbols, and how you manage them", `${HI}/reading/difficulties`]]],
      ],
    );
    const page = (await suite.client.get(list[1].links[0][1])).doc;
    assert.equal(page.querySelector('main textarea[name="difficulties"]')!.text, "Small print is hard.");
  });

  test("a condition is changed through its Change link and removed through its Remove link, after a page that asks", async () => {
    for (const [name, start] of [["Asthma", "2010"], ["Gout", "2020"]]) {
      const to = await suite.client.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
      await suite.client.answer(await suite.client.answer(to, { conditionName: name, approximateStartDate: start }), { aboutCondition: `About ${name}` });
    }
    const [asthma, gout] = rows((await suite.client.get(`${HI}/your-health/check-your-conditions`)).doc);
    assert.deepEqual([asthma.key, asthma.value, asthma.links.map((l) => l[0])], ["Asthma", "2010", ["Change Asthma", "Remove Asthma"]]);
    // Change: the name page shows the saved answers; answered again, the condition is replaced where it stands.
    const change = asthma.links[0][1];
    assert.equal((await suite.client.get(change)).doc.querySelector('main [name="approximateStartDate"]')!.getAttribute("value"), "2010");
    await suite.client.answer(await suite.client.answer(change, { conditionName: "Asthma", approximateStartDate: "2011" }), { aboutCondition: "Worse in winter" });
    // Remove: a page that asks, then the list without it; "No, keep" leads back to the list.
    const remove = gout.links[1][1];
    const ask = (await suite.client.get(remove)).doc;
    assert.equal(ask.querySelector("main h1")!.text.trim(), "Are you sure you want to remove Gout?");
    assert.equal(ask.querySelector("main a.govuk-link")!.getAttribute("href"), `${HI}/your-health/check-your-conditions`);
    assert.equal(await suite.client.answer(remove), `${HI}/your-health/check-your-conditions`);
    assert.deepEqual(rows((await suite.client.get(`${HI}/your-health/check-your-answers`)).doc).map((r) => [r.key, r.value]), [["Asthma", "Worse in winter"]]);
    assert.deepEqual((await suite.client.claim()).conditions.map((x: { conditionName: string; approximateStartDate: string }) => [x.conditionName, x.approximateStartDate]), [["Asthma", "2011"]]);
    assert.equal((await suite.client.get(remove)).status, 404);
  });

  test("a professional given in the first part shows on its health-information details page with that part's lines, and is changed or removed there", async () => {
    await suite.client.answer(R("about-your-health-your-health-care-professionals"), { tellus: "yes" });
    await suite.client.answer(R("about-your-health-health-professional-details"), {
      name: "Dr Jane Smith", profession: "GP", phoneNumber: "0191 000 0000",
      "address[address1]": "Health Centre", "address[address2]": "1 High Street", "address[address3]": "Newcastle", "address[address4]": "Tyne and Wear",
      "address[country]": "England", "address[postcode]": "NE1 1AA", lastContact: "Last month",
    });
    const [row] = rows((await suite.client.get(`${HI}/health-professionals/your-health-care-professionals`)).doc);
    assert.deepEqual([row.key, row.value, row.links.map((l) => l[0])], ["Dr Jane Smith", "GP", ["Change Dr Jane Smith", "Remove Dr Jane Smith"]]);
    const details = (await suite.client.get(row.links[0][1])).doc;
    const shown = Object.fromEntries(details.querySelectorAll("main form input.govuk-input").map((i) => [i.getAttribute("name"), i.getAttribute("value") ?? ""]));
    assert.deepEqual(shown, {
      name: "Dr Jane Smith", profession: "GP", phoneNumber: "0191 000 0000", addressLine1: "Health Centre", addressLine2: "1 High Street",
      addressTown: "Newcastle", addressPostcode: "NE1 1AA", lastSpokeToThem: "Last month",
    });
    await suite.client.answer(row.links[0][1], { ...shown, phoneNumber: "0191 111 1111" });
    const [changed] = (await suite.client.claim()).professionals;
    assert.deepEqual([changed.from, changed.fields.phoneNumber], ["health-information", "0191 111 1111"]);
    assert.equal(await suite.client.answer(row.links[1][1]), `${HI}/health-professionals/your-health-care-professionals`);
    assert.deepEqual((await suite.client.claim()).professionals, []);
  });

  test("an uploaded file is listed with a Remove link, removed after a page that asks", async () => {
    await completeSections(suite.client);
    const upload = await suite.client.answer(`${HI}/submit-application/what-to-upload`, { uploadNow: "yes" });
    const list = (await suite.client.postMultipart(upload, [{ name: "file", filename: "GP letter.pdf", type: "application/pdf", data: PDF }])).location!;
    const [file] = rows((await suite.client.get(list)).doc);
    assert.deepEqual([file.key, file.links.map((l) => l[0])], ["GP letter.pdf", ["Remove GP letter.pdf"]]);
    assert.equal((await suite.client.get(file.links[0][1])).doc.querySelector("main h1")!.text.trim(), "Are you sure you want to remove GP letter.pdf?");
    assert.equal(await suite.client.answer(file.links[0][1]), `${HI}/submit-application/uploaded-files`);
    assert.deepEqual(rows((await suite.client.get(list)).doc), []);
    assert.deepEqual((await suite.client.claim()).uploads, []);
  });
});
