// A stand-in for the claimant at the form window: when a run pauses on a page that only the claimant
// may answer, it answers the page as a person would (signs in at the sandbox's sign-in stand-in, picks
// an answer for each question left open, types plausible details) and presses the page's button.
import type { Page } from "playwright-core";

/** Plausible details by field name or type; the first pattern that matches the field wins. */
const TYPED: [RegExp, string][] = [
  [/email/i, "claimant@example.com"],
  [/password/i, "sandbox-only"],
  [/\[dd\]/i, "14"],
  [/\[mm\]/i, "6"],
  [/\[yyyy\]/i, "1978"],
  [/postcode/i, "NE1 1AA"],
  [/sort/i, "401276"],
  [/account.*(number|no)|accountnumber/i, "31926819"],
  [/phone|mobile|tel/i, "07700900123"],
  [/code/i, "123456"],
  [/address1|line1|building/i, "2 Test Row"],
  [/address3|town|city/i, "Newcastle upon Tyne"],
];

export interface ClaimantAnswer {
  url: string;
  /** What the claimant did, for a failing test's message. */
  did: string[];
}

/**
 * Answers the form page as the claimant and presses its button. Radio groups left open get "no" when
 * the page offers it (which keeps to the shortest road), else their first option; tick-box groups get
 * "none" or their first box; empty text boxes get plausible details; empty lists their first choice.
 */
export async function answerAsClaimant(form: Page): Promise<ClaimantAnswer> {
  const url = form.url();
  const did = await form.evaluate((typed) => {
    const done: string[] = [];
    const main = document.querySelector("main") ?? document.body;
    const signIn = [...main.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Sign in");
    if (signIn) {
      signIn.click();
      return ["pressed Sign in"];
    }
    const visible = (el: Element) => (el as HTMLElement).offsetParent !== null;
    const radios = [...main.querySelectorAll<HTMLInputElement>('input[type="radio"]')].filter(visible);
    for (const name of new Set(radios.map((r) => r.name))) {
      const group = radios.filter((r) => r.name === name);
      if (group.some((r) => r.checked)) continue;
      const pick = group.find((r) => r.value === "no") ?? group[0];
      pick.click();
      done.push(`chose ${name}=${pick.value}`);
    }
    const boxes = [...main.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')].filter(visible);
    for (const name of new Set(boxes.map((b) => b.name))) {
      const group = boxes.filter((b) => b.name === name);
      if (group.some((b) => b.checked)) continue;
      const pick = group.find((b) => b.value === "none") ?? group[0];
      pick.click();
      done.push(`ticked ${name}=${pick.value}`);
    }
    const set = (el: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) => {
      el.value = value;
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.dispatchEvent(new Event("change", { bubbles: true }));
    };
    for (const input of main.querySelectorAll<HTMLInputElement>("input")) {
      if (!visible(input) || input.value !== "" || ["radio", "checkbox", "hidden", "submit", "file", "button"].includes(input.type)) continue;
      const key = `${input.name} ${input.type} ${input.autocomplete}`;
      const match = typed.find(([pattern]) => new RegExp(pattern, "i").test(key));
      const value = match ? match[1] : "Sam Sample";
      set(input, value);
      done.push(`typed ${input.name}=${value}`);
    }
    for (const select of main.querySelectorAll<HTMLSelectElement>("select")) {
      if (!visible(select) || select.value !== "") continue;
      const option = [...select.options].find((o) => o.value !== "");
      if (option) {
        set(select, option.value);
        done.push(`selected ${select.name}=${option.value}`);
      }
    }
    for (const area of main.querySelectorAll<HTMLTextAreaElement>("textarea")) {
      if (!visible(area) || area.value !== "") continue;
      set(area, "Answered by the claimant.");
      done.push(`wrote in ${area.name}`);
    }
    const buttons = [...main.querySelectorAll<HTMLButtonElement>("button.govuk-button, input.govuk-button")].filter(visible);
    const press = buttons.find((b) => !b.classList.contains("govuk-button--secondary")) ?? buttons[0];
    if (press) {
      press.click();
      done.push(`pressed ${press.textContent?.trim() || (press as unknown as HTMLInputElement).value}`);
    } else done.push("found no button");
    return done;
  }, TYPED.map(([p, v]) => [p.source, v] as [string, string]));
  return { url, did };
}
