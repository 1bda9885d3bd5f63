// Starts the design system's components on every page of the sandbox.
import { initAll } from "/govuk-frontend.min.js";

initAll();
