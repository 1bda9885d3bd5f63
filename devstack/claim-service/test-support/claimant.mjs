// What a claimant does on a page of the sandbox that only the claimant may answer, as one in-page
// routine that any browser driver can run in the form window: it signs in at the sign-in stand-in,
// picks an answer for each question left open, types plausible details into empty boxes and presses
// the page's button. It touches nothing outside itself, so its source text can be sent to a page.

/** Plausible details by field name, type or autocomplete hint; the first pattern that matches wins. */
export const TYPED_DETAILS = [
  ['email', 'claimant@example.com'],
  ['password', 'sandbox-only'],
  ['\\[dd\\]', '14'],
  ['\\[mm\\]', '6'],
  ['\\[yyyy\\]', '1978'],
  ['postcode', 'NE1 1AA'],
  ['sort', '401276'],
  ['account.*(number|no)|accountnumber', '31926819'],
  ['phone|mobile|tel', '07700900123'],
  ['code', '123456'],
  ['address1|line1|building', '2 Test Row'],
  ['address3|town|city', 'Newcastle upon Tyne'],
];

/**
 * The pages, by path, on which a run pauses for the claimant on the default road (the choices of
 * `answerClaimantPage` without a road): the sign-in stand-in's pages and the claimant-only pages the
 * shortest answers lead to.
 */
export const CLAIMANT_PAGES = [
  '/eligibility/who-is-claiming',
  '/eligibility/your-email-address',
  '/sign-in-or-create',
  '/enter-password',
  '/enter-code',
  '/registration/additional-support-communication',
  '/registration/additional-support-understanding',
  '/registration/personal-details-date-of-birth',
  '/registration/personal-details-address',
  '/registration/personal-details-alternative-address',
  '/registration/personal-details-contact-details',
  '/registration/personal-details-bank-account',
  '/registration/personal-details-another-format',
  '/registration/presence-nationality',
  '/registration/presence-recent',
  '/registration/about-your-health-health-professional-share-consent',
  '/registration/about-your-health-accommodation',
  '/registration/about-your-health-accommodation-admission',
  '/registration/about-your-health-accommodation-address',
  '/registration/motability-motability-scheme',
  '/registration/ready-to-submit-first-stage',
];

/**
 * The roads a claimant may take through the pages only they answer: each is a set of choices by
 * field name (`choose` for radio groups, `tick` for tick-box groups, `select` for lists, `type` for
 * text boxes, "" leaving a box empty) and the pages, by path, on which the run must pause for the
 * claimant on that road, beyond those of every road (`CLAIMANT_PAGES`). A page a road skips is named
 * in `skips`; `reaches` names pages the engine answers that only this road leads to. Every choice a
 * road makes is recorded by the service on the page that asked it.
 */
export const ROADS = {
  default: { choices: {}, pauses: [], skips: [], reaches: [] },
  helper: {
    choices: {
      choose: { whoIsApplying: 'option2', understanding: 'yes', helping: 'yes' },
      type: { firstname: 'Martin', surname: 'Fairweather' },
    },
    pauses: ['/registration/additional-support-helping', '/registration/additional-support-helpers-name'],
    skips: [],
    reaches: ['/eligibility/someone-can-help-you-claim-online'],
  },
  bank: {
    choices: { choose: { bankAccount: 'yes' }, type: { accountName: 'R Fairweather', rollNumber: '' } },
    pauses: ['/registration/personal-details-bank-account-details'],
    skips: [],
    reaches: [],
  },
  braille: {
    choices: { choose: { alternativeFormat: 'yes', otherFormat: 'personal-details-braille', braille: 'type2' } },
    pauses: ['/registration/personal-details-communication-format-type', '/registration/personal-details-braille'],
    skips: [],
    reaches: [],
  },
  signLanguage: {
    choices: { choose: { alternativeFormat: 'yes', otherFormat: 'personal-details-sign-language', signLanguage: 'bsmpeg' } },
    pauses: ['/registration/personal-details-communication-format-type', '/registration/personal-details-sign-language'],
    skips: [],
    reaches: [],
  },
  nationality: {
    choices: { choose: { nationality: 'other' }, select: { selectedNationality: 'Jamaican' } },
    pauses: ['/registration/presence-nationality-select'],
    skips: [],
    reaches: [],
  },
  eea: {
    choices: {
      choose: { nationality: 'eea', livingInUk: 'yes', recent: 'yes' },
      select: { selectedNationality: 'Polish' },
      tick: { 'eeaQuestion[]': ['insurance'] },
    },
    pauses: ['/registration/presence-nationality-select', '/registration/presence-living-in-uk', '/registration/presence-eea-question'],
    skips: [],
    reaches: [],
  },
};

/**
 * The choices of a road that a recorded claim (the sandbox's `answers`, by page) holds on no page,
 * each as "name=value"; a box the road leaves empty is not looked for.
 */
export function choicesNotRecorded(answers, choices) {
  const { choose = {}, select = {}, type = {}, tick = {} } = choices;
  const wanted = [...Object.entries({ ...choose, ...select, ...type }).filter(([, v]) => v !== ''), ...Object.entries(tick)];
  // A group of boxes of which one is ticked is recorded as that one value, not as a list.
  const same = (got, want) =>
    Array.isArray(want)
      ? JSON.stringify((got === undefined ? [] : [got].flat()).sort()) === JSON.stringify([...want].sort())
      : got === want;
  const pages = Object.values(answers);
  return wanted.filter(([name, value]) => !pages.some((fields) => same(fields[name], value))).map(([name, value]) => `${name}=${JSON.stringify(value)}`);
}

/**
 * Runs in the form page with TYPED_DETAILS and a road's choices as its arguments; gives what it did,
 * one line per step. Radio groups left open take the road's choice, else "no" when the page offers it
 * (which keeps to the shortest road), else their first option; tick-box groups the road's boxes, else
 * "none" or their first box; empty text boxes the road's text, else plausible details; empty lists the
 * road's option, else their first; then the page's main button is pressed.
 */
export function answerClaimantPage(typed, road = {}) {
  const done = [];
  const { choose = {}, tick = {}, select: listed = {}, type = {} } = road;
  const main = document.querySelector('main') ?? document.body;
  const signIn = [...main.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Sign in');
  if (signIn) {
    signIn.click();
    return ['pressed Sign in'];
  }
  const visible = (el) => el.offsetParent !== null;
  const radios = [...main.querySelectorAll('input[type="radio"]')].filter(visible);
  for (const name of new Set(radios.map((r) => r.name))) {
    const group = radios.filter((r) => r.name === name);
    if (group.some((r) => r.checked)) continue;
    const pick = group.find((r) => r.value === choose[name]) ?? group.find((r) => r.value === 'no') ?? group[0];
    pick.click();
    done.push(`chose ${name}=${pick.value}`);
  }
  const boxes = [...main.querySelectorAll('input[type="checkbox"]')].filter(visible);
  for (const name of new Set(boxes.map((b) => b.name))) {
    const group = boxes.filter((b) => b.name === name);
    if (group.some((b) => b.checked)) continue;
    const picks = tick[name] ? group.filter((b) => tick[name].includes(b.value)) : [group.find((b) => b.value === 'none') ?? group[0]];
    for (const pick of picks) {
      pick.click();
      done.push(`ticked ${name}=${pick.value}`);
    }
  }
  const set = (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  for (const input of main.querySelectorAll('input')) {
    if (!visible(input) || input.value !== '' || ['radio', 'checkbox', 'hidden', 'submit', 'file', 'button'].includes(input.type)) continue;
    const key = `${input.name} ${input.type} ${input.autocomplete}`;
    const match = typed.find(([pattern]) => new RegExp(pattern, 'i').test(key));
    const value = input.name in type ? type[input.name] : match ? match[1] : 'Sam Sample';
    if (value === '') continue;
    set(input, value);
    done.push(`typed ${input.name}=${value}`);
  }
  for (const select of main.querySelectorAll('select')) {
    if (!visible(select) || select.value !== '') continue;
    const option = [...select.options].find((o) => o.value !== '' && (!(select.name in listed) || o.value === listed[select.name]));
    if (option) {
      set(select, option.value);
      done.push(`selected ${select.name}=${option.value}`);
    }
  }
  for (const area of main.querySelectorAll('textarea')) {
    if (!visible(area) || area.value !== '') continue;
    set(area, 'Answered by the claimant.');
    done.push(`wrote in ${area.name}`);
  }
  const buttons = [...main.querySelectorAll('button.govuk-button, input.govuk-button')].filter(visible);
  const press = buttons.find((b) => !b.classList.contains('govuk-button--secondary')) ?? buttons[0];
  if (press) {
    press.click();
    done.push(`pressed ${press.textContent?.trim() || press.value}`);
  } else done.push('found no button');
  return done;
}
