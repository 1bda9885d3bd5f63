// Checks of the account forms. Each check looks at a copy of what was typed; what is handed on to
// the back end is always the text as typed.

export interface SignUpDetails {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  password: string;
}

export interface SignUpEntries extends SignUpDetails {
  confirmPassword: string;
}

export type SignUpErrors = Partial<Record<keyof SignUpEntries, string>>;

export const MESSAGES = {
  firstName: "Enter your first name",
  lastName: "Enter your surname",
  email: "Enter a valid email address",
  phone: "Enter a UK mobile number starting 07",
  password: "Use at least 8 characters",
  confirmPassword: "Passwords do not match",
  postcode: "Enter a UK postcode",
  // What an empty field is missing, in the words government services use.
  phoneMissing: "Enter your mobile number",
  newPasswordMissing: "Enter a password",
  confirmMissing: "Confirm your password",
  passwordMissing: "Enter your password",
  codeMissing: "Enter the code we texted you",
  codeShort: "Enter all 6 digits of the code",
  resetPasswordMissing: "Enter a new password",
  resetConfirmMissing: "Confirm your new password",
} as const;

/** A form's problems, by field. */
export type Problems<F extends string> = Partial<Record<F, string>>;

export const MIN_PASSWORD = 8;
export const CODE_LENGTH = 6;
export const MAX_POSTCODE = 10;

const EMAIL_SHAPE = /^\S+@\S+\.\S+$/;
const UK_MOBILE = /^07\d{9}$/;

/** True for an eleven-digit number starting 07, written with blanks or hyphens, or +44 for the 0. */
export function isUkMobile(phone: string): boolean {
  const compact = phone.replace(/[\s-]/g, "").replace(/^\+44/, "0");
  return UK_MOBILE.test(compact);
}

export function isEmailOrEmpty(email: string): boolean {
  const trimmed = email.trim();
  return trimmed === "" || EMAIL_SHAPE.test(trimmed);
}

/** Every problem of the create-account form at once; an empty record means it can be sent. */
export function checkSignUp(entries: SignUpEntries): SignUpErrors {
  const errors: SignUpErrors = {};
  if (entries.firstName.trim() === "") errors.firstName = MESSAGES.firstName;
  if (entries.lastName.trim() === "") errors.lastName = MESSAGES.lastName;
  if (!isEmailOrEmpty(entries.email)) errors.email = MESSAGES.email;
  if (!isFilled(entries.phone)) errors.phone = MESSAGES.phoneMissing;
  else if (!isUkMobile(entries.phone)) errors.phone = MESSAGES.phone;
  if (entries.password === "") errors.password = MESSAGES.newPasswordMissing;
  else if (entries.password.length < MIN_PASSWORD) errors.password = MESSAGES.password;
  if (entries.confirmPassword !== entries.password) errors.confirmPassword = entries.confirmPassword === "" ? MESSAGES.confirmMissing : MESSAGES.confirmPassword;
  return errors;
}

/** The sign-in form's problems: what is missing. */
export function checkSignIn(phone: string, password: string): Problems<"phone" | "password"> {
  const errors: Problems<"phone" | "password"> = {};
  if (!isFilled(phone)) errors.phone = MESSAGES.phoneMissing;
  if (password === "") errors.password = MESSAGES.passwordMissing;
  return errors;
}

/** The forgotten-password form's problem: a missing number. */
export function checkPhoneGiven(phone: string): Problems<"phone"> {
  return isFilled(phone) ? {} : { phone: MESSAGES.phoneMissing };
}

/** A texted code's problem: missing, or fewer than its 6 characters. */
export function checkCode(code: string): Problems<"code"> {
  if (code === "") return { code: MESSAGES.codeMissing };
  return isCompleteCode(code) ? {} : { code: MESSAGES.codeShort };
}

/** The reset form's problems on submit: the code's, and what is missing or wrong of the new password. */
export function checkReset(code: string, newPassword: string, confirm: string): Problems<"code" | "newPassword" | "confirm"> {
  const errors: Problems<"code" | "newPassword" | "confirm"> = { ...checkCode(code) };
  if (newPassword === "") errors.newPassword = MESSAGES.resetPasswordMissing;
  else if (newPassword.length < MIN_PASSWORD) errors.newPassword = MESSAGES.password;
  if (confirm !== newPassword) errors.confirm = confirm === "" ? MESSAGES.resetConfirmMissing : MESSAGES.confirmPassword;
  return errors;
}

/**
 * The problems still to show: those shown at the last submit whose field has not been put right since
 * (its check passes now). Nothing is added between submits. The same record when nothing has gone.
 */
export function stillShown<F extends string>(shown: Problems<F>, current: Problems<F>): Problems<F> {
  const fields = Object.keys(shown) as F[];
  const kept = fields.filter((f) => current[f] !== undefined);
  if (kept.length === fields.length) return shown;
  return Object.fromEntries(kept.map((f) => [f, shown[f]])) as Problems<F>;
}

export function hasErrors(errors: object): boolean {
  return Object.keys(errors).length > 0;
}

/** A text that holds something other than white space. */
export function isFilled(text: string): boolean {
  return text.trim() !== "";
}

export function isCompleteCode(code: string): boolean {
  return code.length === CODE_LENGTH;
}

/** The reset form's live error lines, which follow the entries as they are typed. */
export function resetPasswordErrors(newPassword: string, confirm: string): { newPassword?: string; confirm?: string } {
  const errors: { newPassword?: string; confirm?: string } = {};
  if (newPassword.length > 0 && newPassword.length < MIN_PASSWORD) errors.newPassword = MESSAGES.password;
  if (confirm !== "" && confirm !== newPassword) errors.confirm = MESSAGES.confirmPassword;
  return errors;
}


export interface DetailsEntries {
  firstName: string;
  lastName: string;
  postcode: string;
}

export type DetailsErrors = Partial<Record<keyof DetailsEntries, string>>;

/**
 * The details card's checks on saving. The postcode is checked only while its field is shown:
 * a stored postcode the claimant cannot see must not block a save.
 */
export function checkDetails(entries: DetailsEntries, addressShown: boolean): DetailsErrors {
  const errors: DetailsErrors = {};
  if (entries.firstName.trim() === "") errors.firstName = MESSAGES.firstName;
  if (entries.lastName.trim() === "") errors.lastName = MESSAGES.lastName;
  if (addressShown && entries.postcode.trim().length > MAX_POSTCODE) errors.postcode = MESSAGES.postcode;
  return errors;
}

/** A claim reference counts only when it is a non-empty text. */
export function hasClaimRef(leadRef: string | null | undefined): leadRef is string {
  return typeof leadRef === "string" && leadRef !== "";
}
