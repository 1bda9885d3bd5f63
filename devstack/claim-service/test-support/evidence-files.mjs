// Evidence files for tests that put several documents on the claim form: names that differ only in
// letter case or in spacing, and one that begins with another's whole name. Each file's content is a
// small PDF of its own, so the service's record of an upload shows which file it was.
import { createHash } from 'node:crypto';

/** A small PDF-looking file whose content names it. */
export function evidenceFile(name, note = name) {
  const bytes = Buffer.from(`%PDF-1.4\n% ${note}\n%%EOF\n`, 'utf8');
  return { name, type: 'application/pdf', bytes };
}

/** The SHA-256 digest of a file's content in hexadecimal, as the sandbox records each upload's. */
export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

/** Files whose names the engine must keep apart. */
export const CLOSE_NAMED_EVIDENCE = [
  evidenceFile('GP letter.pdf', 'the GP letter'),
  evidenceFile('gp letter.pdf', 'the GP letter, in lower case'),
  evidenceFile('GP  letter.pdf', 'the GP letter, with two spaces'),
  evidenceFile('GP letter.pdf.pdf', 'a name that begins with another'),
];
