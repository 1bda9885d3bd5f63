// Every page of the sandbox claim service: its path, heading, controls, checks and the page that
// follows a valid answer. The server renders and routes from this table.
// Each section of the form has a module of its own; they are added here in the form's order.
import { ELIGIBILITY_PAGES } from "./pages/eligibility";
import { HEALTH_INFORMATION_PAGES } from "./pages/health-information";
import { REGISTRATION_PAGES } from "./pages/registration";
import { addPages } from "./pages/registry";
import { SIGN_IN_PAGES } from "./pages/sign-in";
import { SUBMIT_APPLICATION_PAGES } from "./pages/submit-application";

for (const pages of [SIGN_IN_PAGES, ELIGIBILITY_PAGES, REGISTRATION_PAGES, HEALTH_INFORMATION_PAGES, SUBMIT_APPLICATION_PAGES]) addPages(pages);

export type { Button, Ctx, Errors, Field, Item, PageDef, SummaryRow } from "./pages/types";
export { fieldsOf } from "./pages/common";
export { COUNTRIES, EEA_NATIONALITIES, OTHER_NATIONALITIES } from "./pages/lists";
export { ACTIVITIES, readyToSubmit, SECTIONS, WALKING_DISTANCES, type Activity, type Section } from "./pages/task-list";
export { DEAD_ENDS } from "./pages/eligibility";
export { RECENT_ADMISSION_DAYS } from "./pages/registration";
export { ALL_PAGES, findPage, PAGES } from "./pages/registry";
export { TEXT_LIMIT, validateFields } from "./pages/validation";
