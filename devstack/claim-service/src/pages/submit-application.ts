// Submit application: evidence, declaration, confirmation.
import { newId, text } from "../claim";
import { HI, pageList, removeLink, yesNo } from "./common";
import { readyToSubmit } from "./task-list";
import type { Ctx, PageDef } from "./types";

const { pages, page } = pageList();
export const SUBMIT_APPLICATION_PAGES: readonly PageDef[] = pages;

function startUpload(ctx: Ctx): string {
  const id = newId(ctx.config);
  ctx.claim.uploadSlots.push(id);
  return `${HI}/upload/${id}/file`;
}

const SA = `${HI}/submit-application`;
const submitOpen = (ctx: Ctx): boolean => readyToSubmit(ctx.claim);
page({
  path: `${SA}/supporting-evidence`,
  heading: "Supporting evidence",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: ["You can send us letters, reports or care plans that show how your condition affects you."],
  next: () => `${SA}/what-to-upload`,
});
page({
  path: `${SA}/what-to-upload`,
  heading: "What to upload",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: ["Upload one file at a time: PDF, JPEG, JPG, PNG, DOCX, DOC or DOT, smaller than 5 MB."],
  fields: [yesNo("uploadNow", "Do you want to upload any supporting evidence now?")],
  next: (ctx) => (text(ctx.values, "uploadNow") === "yes" ? startUpload(ctx) : `${SA}/check-your-answers`),
});
page({
  path: `${HI}/upload/:id/file`,
  heading: "Upload a file",
  section: "submit-application",
  exists: (ctx) => ctx.claim.uploadSlots.includes(ctx.id!),
  paragraphs: ["One file per upload: PDF, JPEG, JPG, PNG, DOCX, DOC or DOT, smaller than 5 MB."],
  multipart: true,
  noPrefill: true,
  fields: [{ kind: "file", name: "file", label: "Upload a file" }],
  buttons: [{ text: "Upload and continue", id: "continue-button" }],
  // The file itself is checked and stored by the server's upload step.
  next: () => `${SA}/uploaded-files`,
});
page({
  path: `${SA}/uploaded-files`,
  heading: "Uploaded files",
  section: "submit-application",
  exists: submitOpen,
  // One row per file: its name, and a link that asks whether to remove it.
  summary: (ctx) => ctx.claim.uploads.map((u) => ({ key: u.name, value: "", actions: [removeLink(`${HI}/upload/${u.id}/remove`, u.name)] })),
  buttons: [
    { text: "Upload another file", name: "action", value: "another", secondary: true },
    { text: "Continue", id: "continue-button", name: "action", value: "continue" },
  ],
  noPrefill: true,
  next: (ctx) => (text(ctx.values, "action") === "another" ? startUpload(ctx) : `${SA}/check-your-answers`),
});
const uploadOf = (ctx: Ctx) => ctx.claim.uploads.find((u) => u.id === ctx.id);
page({
  path: `${HI}/upload/:id/remove`,
  heading: (ctx) => `Are you sure you want to remove ${uploadOf(ctx)?.name ?? "this file"}?`,
  section: "submit-application",
  exists: (ctx) => submitOpen(ctx) && uploadOf(ctx) !== undefined,
  buttons: [{ text: "Yes, remove it", id: "continue-button" }],
  links: [{ href: `${SA}/uploaded-files`, text: "No, keep this file" }],
  next: (ctx) => {
    ctx.claim.uploads = ctx.claim.uploads.filter((u) => u.id !== ctx.id);
    return `${SA}/uploaded-files`;
  },
});
page({
  path: `${SA}/check-your-answers`,
  heading: "Check your answers before sending your application",
  section: "submit-application",
  exists: submitOpen,
  summary: (ctx) => [
    { key: "Supporting evidence", value: ctx.claim.uploads.length ? ctx.claim.uploads.map((u) => u.name).join(", ") : "None" },
  ],
  next: () => `${SA}/declaration`,
});
page({
  path: `${SA}/declaration`,
  heading: "Declaration",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: [
    "I declare that the information I have given is correct and complete as far as I know and believe.",
    "I understand that if I knowingly give false information, I may be liable to prosecution or other action.",
  ],
  buttons: [{ text: "Submit application" }],
  next: (ctx) => {
    if (!ctx.claim.submitted) {
      ctx.claim.submitted = { at: ctx.now.toISOString(), reference: `PIP-${newId({ ...ctx.config, upperCaseIds: true }).slice(0, 8)}` };
      ctx.claim.sections["submit-application"] = "Completed";
    }
    return `${SA}/confirmation`;
  },
});
page({
  path: `${SA}/confirmation`,
  heading: "Application submitted",
  section: "submit-application",
  noForm: true,
  redirect: (ctx) => (ctx.claim.submitted ? null : `${HI}/task-list`),
  panel: (ctx) => ({ title: "Application submitted", text: `Your reference number: ${ctx.claim.submitted?.reference ?? ""}` }),
  paragraphs: ["We will contact you about what happens next."],
  next: () => `${SA}/confirmation`,
});
