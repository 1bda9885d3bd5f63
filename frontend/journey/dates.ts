// Dates as the claim journey's screens show them.

const LONG_DATE = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "long", year: "numeric" });

/** An en-GB long date in local time ("4 March 2025"); an em dash for a missing, empty or unparsable value. */
export function longDate(value: string | null | undefined): string {
  if (value === null || value === undefined || value === "") return "—";
  const time = Date.parse(value);
  if (Number.isNaN(time)) return "—";
  return LONG_DATE.format(new Date(time));
}
