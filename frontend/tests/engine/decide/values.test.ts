// Value rules. This file runs twice, under two time zones far apart, and must give the same results.
import { describe, expect, it } from "vitest";
import {
  checkField,
  countryFromPostcode,
  isCounty,
  normalisePhone,
  parseDate,
  plainText,
  splitAddress,
  splitAddressSimple,
} from "../../../engine/decide";

describe("the time zone this run is under", () => {
  it("is the one the project asked for", () => {
    expect(process.env.TZ).toBeTruthy();
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(process.env.TZ);
  });
});

function checked(value: unknown, rule: string | undefined, label = "Field") {
  const lines: string[] = [];
  const result = checkField(value, rule, label, (line) => lines.push(line));
  return { ...result, lines };
}

describe("checkField", () => {
  it.each([
    ["ls11aa", "postcode", "LS1 1AA"],
    ["bt1 1aa", "postcode", "BT1 1AA"],
    ["+44 7700 900123", "mobile", "07700900123"],
    ["0044 7700 900123", "mobile", "07700900123"],
    ["44 7700 900123", "mobile", "07700900123"],
    ["(0113) 496-0101", "phone", "01134960101"],
    ["Zoë O’Brien", "personName", "Zoe O'Brien"],
    ["  Anne   Marie ", "personName", "Anne Marie"],
    ["12-34-56", "sortCode", "123456"],
    ["Mary-Jane O'Neil", "accountName", "Mary Jane ONeil"],
    ["1234 5678", "accountNumber", "12345678"],
    ["qq 12 34 56 c", "nino", "QQ123456C"],
    ["About – a month ago ", "lastContact", "About - a month ago"],
  ])("%j under %s becomes %j and passes", (value, rule, expected) => {
    const result = checked(value, rule);
    expect(result.value).toBe(expected);
    expect(result.problem).toBeUndefined();
  });

  it("logs a change once, with both texts, and nothing for a value already in form", () => {
    expect(checked("ls11aa", "postcode", "Postcode").lines).toEqual([
      '[PIP] Postcode: "ls11aa" entered as "LS1 1AA" — what the form accepts',
    ]);
    expect(checked("BH15 9ZZ", "postcode").lines).toEqual([]);
    expect(checked("BH15 9ZZ", "postcode").problem).toBeUndefined();
  });

  it("puts no space into a postcode with nothing before its last three characters", () => {
    const result = checked("1aa", "postcode", "Postcode");
    expect(result.value).toBe("1AA");
    expect(result.problem).toMatch(/^Postcode "1AA" won't be accepted \(a UK postcode; one space or none\)$/);
  });

  it("refuses a London landline written with +44 as a mobile", () => {
    const result = checked("+44 20 7946 0401", "mobile", "Mobile number");
    expect(result.value).toBe("02079460401");
    expect(result.problem).toMatch(/^Mobile number "02079460401" won't be accepted \(07 and 9 more digits/);
  });

  it("gives the limits text of a name that is too long", () => {
    const name = "A".repeat(36);
    const result = checked(name, "personName", "Last name");
    expect(result.problem).toBe(
      `Last name "${name}" won't be accepted (at most 35; letters a to z, spaces and ' . - only; starts and ends with a letter; no two of space ' . - together. Accents (Zoë) and ’ are refused)`,
    );
  });

  it.each([
    ["an empty value", "", "postcode"],
    ["no rule", "anything at all", undefined],
    ["a rule the table lacks", "x", "noSuchRule"],
    ["a rule inherited from objects", "x", "toString"],
    ["a rule with only a note", "any text!", "hcpPhone"],
  ])("never fails for %s", (_what, value, rule) => {
    expect(checked(value, rule).problem).toBeUndefined();
  });

  it("counts characters, not code units", () => {
    expect(checked("a".repeat(55) + "😀", "hcpName").problem).toBeUndefined();
  });
});

describe("plainText and normalisePhone", () => {
  it("makes quotes, dashes and accents plain", () => {
    expect(plainText("“Ça” – ‘naïve’ — Zoë")).toBe(`"Ca" - 'naive' - Zoe`);
  });
  it("keeps a number with too few digits after the country code as written", () => {
    expect(normalisePhone("+44 123")).toBe("+44123");
  });
});

describe("splitAddress", () => {
  it.each([
    [
      "Flat 2, 10 High Street, Leeds, West Yorkshire, LS1 1AA, United Kingdom",
      "LS1 1AA",
      { address1: "Flat 2", address2: "10 High Street", address3: "Leeds", address4: "West Yorkshire" },
    ],
    ["1 Main Road, Cardiff", "CF10 1AA", { address1: "1 Main Road", address2: "", address3: "Cardiff", address4: "" }],
    ["12 Shore Road, Larne, Co. Antrim", "BT40 1AA", { address1: "12 Shore Road", address2: "", address3: "Larne", address4: "Co. Antrim" }],
    [
      "1 Sandbox Street, Newcastle, Tyne and Wear",
      "NE1 1AA",
      { address1: "1 Sandbox Street", address2: "", address3: "Newcastle", address4: "Tyne and Wear" },
    ],
    ["14 Larkspur Close\nParkstone\nPoole\nDorset", "BH14 8QT", { address1: "14 Larkspur Close", address2: "Parkstone", address3: "Poole", address4: "Dorset" }],
    // A county that is also the town stays the town, and is the county as well.
    ["Flat 3, 10 Baker Street, London", "NW1 6XE", { address1: "Flat 3", address2: "10 Baker Street", address3: "London", address4: "London" }],
    ["Flat 3, 10 Baker Street, Marylebone, London", "", { address1: "Flat 3", address2: "10 Baker Street", address3: "Marylebone", address4: "London" }],
    ["", "", { address1: "", address2: "", address3: "", address4: "" }],
    ["ls1 1aa, 5 Park Row, Leeds", "LS11AA", { address1: "5 Park Row", address2: "", address3: "Leeds", address4: "" }],
  ])("%j with %j", (address, postcode, expected) => {
    expect(splitAddress(address, postcode)).toEqual(expected);
  });

  it.each([
    ["county durham", true],
    ["Co Down", true],
    ["Sussex", false],
    ["Glamorgan", false],
    ["West  Sussex", true],
    ["Inverness-shire", true],
  ])("isCounty(%j) is %s", (text, expected) => {
    expect(isCounty(text)).toBe(expected);
  });
});

describe("splitAddressSimple", () => {
  it.each([
    ["Health Centre, 4 Park Lane, Leeds, LS2 2BB", "LS2 2BB", { addressLine1: "Health Centre", addressLine2: "4 Park Lane", addressTown: "Leeds" }],
    ["Health Centre", "", { addressLine1: "Health Centre", addressLine2: "", addressTown: "" }],
    // Countries and a final county are never taken for the town.
    ["Surgery, 1 High St, Leeds, United Kingdom", "", { addressLine1: "Surgery", addressLine2: "1 High St", addressTown: "Leeds" }],
    ["Surgery, 1 High St, Leeds, West Yorkshire", "", { addressLine1: "Surgery", addressLine2: "1 High St", addressTown: "Leeds" }],
    ["Surgery, 1 High St, London", "", { addressLine1: "Surgery", addressLine2: "1 High St", addressTown: "London" }],
  ])("%j", (address, postcode, expected) => {
    expect(splitAddressSimple(address, postcode)).toEqual(expected);
  });
});

describe("countryFromPostcode", () => {
  it.each([
    ["LS1 1AA", "England"],
    ["CF10 1AA", "Wales"],
    ["BT1 1AA", "Northern Ireland"],
    ["G1 1AA", "Scotland"],
    ["GL1 1AA", "England"],
    ["eh1 1aa", "Scotland"],
    ["NE1 1AA", "England"],
    ["1AA", ""],
    ["", ""],
  ])("%j gives %j", (postcode, country) => {
    expect(countryFromPostcode(postcode)).toBe(country);
  });
});

describe("parseDate", () => {
  it.each([
    ["2001-07-03T23:30:00Z", { dd: "04", mm: "07", yyyy: "2001" }],
    ["2001-01-03T23:30:00Z", { dd: "03", mm: "01", yyyy: "2001" }],
    ["2001-07-03T23:30:00+01:00", { dd: "03", mm: "07", yyyy: "2001" }],
    ["2001-07-03T01:30:00+13:00", { dd: "02", mm: "07", yyyy: "2001" }],
    // Without an offset a date-time is London's own clock time: the date written.
    ["2001-07-03T23:30:00", { dd: "03", mm: "07", yyyy: "2001" }],
    ["2001-07-04T00:30:00", { dd: "04", mm: "07", yyyy: "2001" }],
    ["1980-1-5", { dd: "5", mm: "1", yyyy: "1980" }],
    ["1979-03-14", { dd: "14", mm: "03", yyyy: "1979" }],
    ["5.1.1980", { dd: "5", mm: "1", yyyy: "1980" }],
    ["05/01/1980", { dd: "05", mm: "01", yyyy: "1980" }],
    ["5-1-1980", { dd: "5", mm: "1", yyyy: "1980" }],
  ])("%j gives %j", (value, expected) => {
    expect(parseDate(value)).toEqual(expected);
  });

  it.each([["5/1/80"], ["2001-13-45T00:00:00"], ["2001-02-30T10:00:00Z"], ["2001-07-03Tnonsense+01"], ["yesterday"], [""], [null], [{ day: 1 }]])(
    "%j is not a date",
    (value) => {
      expect(parseDate(value)).toBeUndefined();
    },
  );
});
