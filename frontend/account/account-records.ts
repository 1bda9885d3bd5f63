// What this computer keeps for an account, removed when the account is deleted: its evidence files and
// "no evidence" choice, its signed declaration, the register step's ticks, the reports the back end has
// not had yet, the record of its claims on the form (what went up, what each section was filled from,
// the first part as sent), and the form window's session (cookies and site data of the form), so an
// account made again with the same phone starts clean.
import { forgetEvidenceOf } from "../engine/evidence";
import { forgetFormRecordsOf } from "../engine/form-record";
import { DESKTOP_MODE, forgetFormSession } from "../engine/form-window";
import { pendingReports } from "../engine/reports";
import { accountKey, deleteItemAsync, DWP_PREP_TICKS_KEY, PIP_DECLARATION_KEY } from "../foundation/storage";

export async function forgetAccountRecords(account: string): Promise<void> {
  await deleteItemAsync(accountKey(PIP_DECLARATION_KEY, account));
  await deleteItemAsync(accountKey(DWP_PREP_TICKS_KEY, account));
  await pendingReports.forget(account);
  await forgetEvidenceOf(account);
  await forgetFormRecordsOf(account);
  if (DESKTOP_MODE) await forgetFormSession(account);
}
