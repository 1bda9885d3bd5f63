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
} as const;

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
  if (!isUkMobile(entries.phone)) errors.phone = MESSAGES.phone;
  if (entries.password.length < MIN_PASSWORD) errors.password = MESSAGES.password;
  if (entries.confirmPassword !== entries.password) errors.confirmPassword = MESSAGES.confirmPassword;
  return errors;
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

export function canResetPassword(code: string, newPassword: string, confirm: string): boolean {
  return isCompleteCode(code) && newPassword.length >= MIN_PASSWORD && confirm === newPassword;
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
