// A stand-in for the claimant at the form window: when a run pauses on a page that only the claimant
// may answer, it answers the page as a person would (signs in at the sandbox's sign-in stand-in, picks
// an answer for each question left open, types plausible details) and presses the page's button. The
// in-page routine is shared with the full-app tests, which run it in the real shell's form window.
import type { Page } from "playwright-core";
import { answerClaimantPage, TYPED_DETAILS, type RoadChoices } from "../../../devstack/claim-service/test-support/claimant.mjs";

export interface ClaimantAnswer {
  url: string;
  /** What the claimant did, for a failing test's message. */
  did: string[];
}

/** Answers the form page as the claimant and presses its button, making a road's choices where it asks them. */
export async function answerAsClaimant(form: Page, road: RoadChoices = {}): Promise<ClaimantAnswer> {
  const url = form.url();
  const did = (await form.evaluate(`(${answerClaimantPage})(${JSON.stringify(TYPED_DETAILS)}, ${JSON.stringify(road)})`)) as string[];
  return { url, did };
}
