import { describe, expect, it } from "vitest";
import {
  canResetPassword,
  checkDetails,
  checkSignUp,
  hasClaimRef,
  isUkMobile,
  MESSAGES,
  resetPasswordErrors,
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
  ])("%s", (_name, change, errors) => {
    expect(checkSignUp({ ...good, ...change })).toEqual(errors);
  });

  it("an empty form has four problems: the e-mail and the confirmation pass", () => {
    const empty = { firstName: "", lastName: "", email: "", phone: "", password: "", confirmPassword: "" };
    expect(checkSignUp(empty)).toEqual({
      firstName: MESSAGES.firstName,
      lastName: MESSAGES.lastName,
      phone: MESSAGES.phone,
      password: MESSAGES.password,
    });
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
    ["12345", "12345678", "12345678", false],
    ["123456", "12345678", "12345678", true],
    ["123456", "1234567", "1234567", false],
    ["123456", "12345678", "12345679", false],
  ])("code %j with %j / %j can be sent: %s", (code, password, confirm, ok) => {
    expect(canResetPassword(code, password, confirm)).toBe(ok);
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
