// The form's list of uploaded files read against the claimant's evidence files and against what this
// app put on the form: a name on the list is one of the files, a file the form holds twice, one that is
// not among the evidence now, or one whose bytes on the form are not the file's bytes now.
import type { EvidenceUpload } from "../types";
import { composedName } from "./answers";
import type { FileOnForm } from "./record";

/**
 * The name the service shows for an uploaded file: the name a form sends with the file (line breaks and
 * double quotes written as %0D, %0A and %22, as browsers send them), trimmed as a list entry is read,
 * in Unicode's composed form (NFC), in which the service lists it. Letter case and the spaces inside
 * the name are kept: files that differ only there are different files.
 */
export function shownName(name: string): string {
  return composedName(name.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22"));
}

/** One entry of the form's list: the name as shown, and the link that removes it when the form has one. */
export interface ListedFile {
  name: string;
  remove?: string;
}

/** What the service's list of uploaded files says about the run's evidence files. */
export interface UploadedList {
  /** Files the list does not show. */
  missing: EvidenceUpload[];
  /** Listed entries that are none of the files' (a file removed since it went up, or one added by hand). */
  extras: ListedFile[];
  /** Files the list shows, but whose bytes this app sent differ from the file's bytes now (replaced by a same-named file). */
  replaced: { file: EvidenceUpload; listed: ListedFile }[];
  /** Listed names that stand for more than one file, with those files' names. */
  ambiguous: { shown: string; files: string[] }[];
  /** Files the list shows more than once: the file's name and every listed copy. */
  doubled: { name: string; copies: ListedFile[] }[];
}

/** The last thing this app recorded of a file of that shown name on the form. */
export function recordedFile(record: readonly FileOnForm[], shown: string): FileOnForm | undefined {
  return [...record].reverse().find((f) => shownName(f.name) === shown);
}

/**
 * Ties each entry of the service's list to the one file whose shown name it is, by exact comparison.
 * A listed file whose bytes this app recorded sending, when they are not the file's bytes now, is
 * replaced; a listed file this app has no record of (put there by hand) is taken by its name.
 */
export function readUploadedList(entries: readonly ListedFile[], files: readonly EvidenceUpload[], record: readonly FileOnForm[] = []): UploadedList {
  const byShown = new Map<string, EvidenceUpload[]>();
  for (const file of files) {
    const shown = shownName(file.name);
    byShown.set(shown, [...(byShown.get(shown) ?? []), file]);
  }
  const listed = new Map<string, ListedFile[]>();
  for (const entry of entries) {
    const name = composedName(entry.name);
    listed.set(name, [...(listed.get(name) ?? []), { ...entry, name }]);
  }
  const result: UploadedList = { missing: [], extras: [], replaced: [], ambiguous: [], doubled: [] };
  for (const [name, copies] of listed) {
    const owners = byShown.get(name) ?? [];
    if (owners.length === 0) result.extras.push(...copies);
    else if (owners.length > 1) result.ambiguous.push({ shown: name, files: owners.map((f) => f.name) });
    else {
      if (copies.length > 1) result.doubled.push({ name: owners[0].name, copies });
      const sent = recordedFile(record, name);
      const file = owners[0];
      if (sent?.sha256 && file.sha256 && sent.sha256 !== file.sha256) result.replaced.push({ file, listed: copies[0] });
    }
  }
  result.missing = files.filter((file) => !listed.has(shownName(file.name)));
  return result;
}

export const quoted = (names: readonly string[]): string => names.map((name) => `"${name}"`).join(", ");
