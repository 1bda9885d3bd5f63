// The pages of the onboarding tour, in order; each key also picks the page's drawing.
import { HELP_PHONE } from "../foundation/help";
import type { TourPageKey } from "./tour-scenes";

export interface TourPage {
  key: TourPageKey;
  title: string;
  text: string;
}

export const TOUR_PAGES: readonly TourPage[] = [
  {
    key: "home",
    title: "Your home screen",
    text: "Everything starts here. The PIP application card shows how far your claim has got. Tap its button to carry on.",
  },
  {
    key: "steps",
    title: "Three steps to your claim",
    text: "Register with the DWP, have your call with Marlo, then check and submit your form. The ring counts the steps you’ve done. Tap any row to open it.",
  },
  {
    key: "dwp",
    title: "Register with the DWP first",
    text: "Ring the DWP on 0800 917 2222 with your details beside you. Then tap I’ve registered my claim. Your payments are backdated to that call.",
  },
  {
    key: "ready",
    title: "Get ready for your call",
    text: "Four things before Marlo rings: your National Insurance number, your GP, any adjustments you need, and your supporting evidence. Finish all four to unlock the call.",
  },
  {
    key: "marlo",
    title: "Marlo rings you",
    text: "Tap Ask Marlo to call me and your phone rings. She asks about your day-to-day, one topic at a time. Stop any time and she picks up where you left off.",
  },
  {
    key: "form",
    title: "Watch your form fill in",
    text: "Marlo types your answers into the GOV.UK form. The first part asks about you: she stops on each question only you can answer, so fill it in and press Continue. Read every section as it goes in.",
  },
  {
    key: "sign",
    title: "Sign and submit it yourself",
    text: "Tick the two lines and type your name to sign. Then press Submit application on the GOV.UK form. Only you can send it.",
  },
  {
    key: "help",
    title: "We’re a phone call away",
    text: `Stuck at any point? Ring ${HELP_PHONE} free and a person will help. The number sits at the foot of your home screen.`,
  },
];
