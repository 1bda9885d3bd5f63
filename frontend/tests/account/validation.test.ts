import { describe, expect, it } from "vitest";
import {
  checkCode,
  checkDetails,
  checkReset,
  checkSignIn,
  checkSignUp,
  hasClaimRef,
  isUkMobile,
  MESSAGES,
  resetPasswordErrors,
  stillShown,
  type SignUpEntries,
} from "../../account/validation";

const good: SignUpEntries = {
  firstName: "Ada",
  lastName: "Lovelace",
  email: "",
  phone: "07700 900123",
  password: "correcthorse",
  confirmPassword: "correcthorse",
};

describe("UK mobile numbers", () => {
  it.each([
    ["07700900123", true],
    ["07700 900 123", true],
    ["0770-090-0123", true],
    ["+447700900123", true],
    ["+44 7700 900123", true],
    ["\t07700\u00a0900123 ", true],
    ["447700900123", false],
    ["0770090012", false],
    ["077009001234", false],
    ["06700900123", false],
    ["0770090012a", false],
    ["", false],
  ])("%j → %s", (phone, ok) => {
    expect(isUkMobile(phone)).toBe(ok);
  });
});

describe("create-account checks", () => {
  it.each<[string, Partial<SignUpEntries>, Partial<Record<keyof SignUpEntries, string>>]>([
    ["a valid form", {}, {}],
    ["blank names", { firstName: "  ", lastName: "\t" }, { firstName: MESSAGES.firstName, lastName: MESSAGES.lastName }],
    ["an e-mail with no full stop after the at sign", { email: "ada.l@example" }, { email: MESSAGES.email }],
    ["an e-mail with a space", { email: "ada l@example.com" }, { email: MESSAGES.email }],
    ["a padded e-mail", { email: "  ada@example.com " }, {}],
    ["44 without the plus", { phone: "447700900123" }, { phone: MESSAGES.phone }],
    ["7 characters", { password: "1234567", confirmPassword: "1234567" }, { password: MESSAGES.password }],
    ["8 characters", { password: "12345678", confirmPassword: "12345678" }, {}],
    ["a different confirmation", { confirmPassword: "correcthorsf" }, { confirmPassword: MESSAGES.confirmPassword }],
    ["no confirmation", { confirmPassword: "" }, { confirmPassword: MESSAGES.confirmMissing }],
    ["a blank number", { phone: "  " }, { phone: MESSAGES.phoneMissing }],
  ])("%s", (_name, change, errors) => {
    expect(checkSignUp({ ...good, ...change })).toEqual(errors);
  });

  it("an empty form says what is missing of four fields: the e-mail and the confirmation pass", () => {
    const empty = { firstName: "", lastName: "", email: "", phone: "", password: "", confirmPassword: "" };
    expect(checkSignUp(empty)).toEqual({
      firstName: MESSAGES.firstName,
      lastName: MESSAGES.lastName,
      phone: MESSAGES.phoneMissing,
      password: MESSAGES.newPasswordMissing,
    });
  });
});

describe("sign-in and code checks say what is missing", () => {
  it.each([
    ["07700900123", "pw", {}],
    [" ", "", { phone: MESSAGES.phoneMissing, password: MESSAGES.passwordMissing }],
    ["07700900123", "", { password: MESSAGES.passwordMissing }],
  ])("sign in with %j / %j", (phone, password, errors) => {
    expect(checkSignIn(phone, password)).toEqual(errors);
  });

  it.each([
    ["", { code: MESSAGES.codeMissing }],
    ["12345", { code: MESSAGES.codeShort }],
    ["123456", {}],
  ])("code %j", (code, errors) => {
    expect(checkCode(code)).toEqual(errors);
  });
});

describe("problems shown between submits", () => {
  const shown = { firstName: MESSAGES.firstName, phone: MESSAGES.phoneMissing };
  it.each([
    ["nothing put right: the same record", { firstName: MESSAGES.firstName, phone: MESSAGES.phone }, shown],
    ["one put right: it goes", { phone: MESSAGES.phone }, { phone: MESSAGES.phoneMissing }],
    ["a new problem since: not added", { firstName: MESSAGES.firstName, phone: MESSAGES.phone, password: MESSAGES.password }, shown],
    ["all put right", {}, {}],
  ])("%s", (_name, current, kept) => {
    const result = stillShown<string>(shown, current);
    expect(result).toEqual(kept);
    if (kept === shown) expect(result).toBe(shown);
  });
});

describe("reset-password form", () => {
  it.each([
    ["", "", {}],
    ["1234567", "", { newPassword: MESSAGES.password }],
    ["12345678", "1234567", { confirm: MESSAGES.confirmPassword }],
    ["12345678", "12345678", {}],
  ])("live errors for %j / %j", (password, confirm, errors) => {
    expect(resetPasswordErrors(password, confirm)).toEqual(errors);
  });

  it.each([
    ["12345", "12345678", "12345678", { code: MESSAGES.codeShort }],
    ["123456", "12345678", "12345678", {}],
    ["123456", "1234567", "1234567", { newPassword: MESSAGES.password }],
    ["123456", "12345678", "12345679", { confirm: MESSAGES.confirmPassword }],
    ["", "", "", { code: MESSAGES.codeMissing, newPassword: MESSAGES.resetPasswordMissing }],
    ["123456", "12345678", "", { confirm: MESSAGES.resetConfirmMissing }],
  ])("code %j with %j / %j on submit", (code, password, confirm, errors) => {
    expect(checkReset(code, password, confirm)).toEqual(errors);
  });
});

describe("details card checks", () => {
  it.each([
    ["a ten-character postcode", { firstName: "A", lastName: "B", postcode: " SW1A 1AA12 " }, true, {}],
    ["an eleven-character postcode", { firstName: "A", lastName: "B", postcode: "SW1A 1AA123" }, true, { postcode: MESSAGES.postcode }],
    ["a long postcode that is not shown", { firstName: "A", lastName: "B", postcode: "SW1A 1AA123" }, false, {}],
    ["blank names", { firstName: " ", lastName: "", postcode: "" }, true, { firstName: MESSAGES.firstName, lastName: MESSAGES.lastName }],
  ])("%s", (_name, entries, shown, errors) => {
    expect(checkDetails(entries, shown)).toEqual(errors);
  });

  it.each([
    [null, false],
    [undefined, false],
    ["", false],
    ["QL-1042", true],
  ])("claim reference %j counts: %s", (ref, ok) => {
    expect(hasClaimRef(ref)).toBe(ok);
  });
});
