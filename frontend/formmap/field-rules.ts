// The limits of each kind of field, as the online claim form enforces them. The notes go into the
// engine's problem messages, so they are written for the claimant's helper to read.
import type { FieldRule } from "./types";

export const FIELD_RULES: Record<string, FieldRule> = {
  personName: {
    max: 35,
    allowed: "^[A-Za-z](?:[A-Za-z]|[ '.-](?=[A-Za-z]))*$",
    note: "letters a to z, spaces and ' . - only; starts and ends with a letter; no two of space ' . - together. Accents (Zoë) and ’ are refused",
  },
  helperName: {
    max: 100,
    allowed: "^[A-Za-z0-9 !\"#$%&'()*+\\-=/:;<>{}|~,.]+$",
    note: "letters a to z, numbers and most symbols",
  },
  addressLine: {
    min: 3,
    max: 35,
    allowed: "^[A-Za-z0-9 \"#&'(),\\-./:;]+$",
    note: "Building and street, line 2, Town or city and County: 3 to 35 characters, symbols \" # & ' ( ) , - . / : ; only. Line 2 is optional, County is not",
  },
  postcode: {
    allowed: "^[A-Z]{1,2}[0-9][A-Z0-9]? ?[0-9][A-Z]{2}$",
    note: "a UK postcode; one space or none",
  },
  mobile: {
    allowed: "^07\\d{9}$",
    note: "07 and 9 more digits — no spaces, no +44, no landlines. Required: no mobile, no online claim",
  },
  phone: {
    allowed: "^0\\d{9,10}$",
    note: "digits only, starting 0 — no spaces, no +44",
  },
  accountName: {
    max: 60,
    allowed: "^[A-Za-z0-9 .&/]+$",
    note: "letters, numbers, spaces and . & / — a hyphen or ' is refused",
  },
  sortCode: {
    allowed: "^\\d{6}$",
    note: "6 numbers (DWP also takes dashes or spaces)",
  },
  accountNumber: {
    allowed: "^\\d{6,8}$",
    note: "6 to 8 numbers",
  },
  rollNumber: {
    max: 18,
    allowed: "^[A-Za-z0-9&/.]+$",
    note: "letters, numbers and & / . — and a roll number on an account that is not a building society's fails DWP's bank check",
  },
  formatDetails: {
    max: 240,
    note: "any characters",
  },
  hcpName: { max: 56 },
  hcpProfession: { max: 35 },
  hcpPhone: { note: "required; DWP takes any text" },
  lastContact: {
    max: 50,
    allowed: "^[A-Za-z0-9 .,/'-]+$",
    note: "letters, numbers, spaces and . , / ' -",
  },
  placeName: {
    min: 3,
    max: 35,
    allowed: "^[^\"$)]+$",
    note: "3 to 35 characters; \" $ or ) gets a wrong \"Enter a real postcode\" error",
  },
  nino: {
    allowed: "^[A-Z]{2}\\d{6}[A-D]$",
    note: "DWP takes it with spaces or in lower case",
  },
};
