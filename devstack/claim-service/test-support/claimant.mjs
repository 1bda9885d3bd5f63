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
 * Runs in the form page with TYPED_DETAILS as its argument; gives what it did, one line per step.
 * Radio groups left open get "no" when the page offers it (which keeps to the shortest road), else
 * their first option; tick-box groups get "none" or their first box; empty text boxes get plausible
 * details; empty lists their first choice; then the page's main button is pressed.
 */
export function answerClaimantPage(typed) {
  const done = [];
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
    const pick = group.find((r) => r.value === 'no') ?? group[0];
    pick.click();
    done.push(`chose ${name}=${pick.value}`);
  }
  const boxes = [...main.querySelectorAll('input[type="checkbox"]')].filter(visible);
  for (const name of new Set(boxes.map((b) => b.name))) {
    const group = boxes.filter((b) => b.name === name);
    if (group.some((b) => b.checked)) continue;
    const pick = group.find((b) => b.value === 'none') ?? group[0];
    pick.click();
    done.push(`ticked ${name}=${pick.value}`);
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
    const value = match ? match[1] : 'Sam Sample';
    set(input, value);
    done.push(`typed ${input.name}=${value}`);
  }
  for (const select of main.querySelectorAll('select')) {
    if (!visible(select) || select.value !== '') continue;
    const option = [...select.options].find((o) => o.value !== '');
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
