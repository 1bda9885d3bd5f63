// Starts the design system's components on every page of the sandbox. On the gate page, the hand
// form's next address comes from the fragment when it is a path on this origin.
import { initAll } from "/govuk-frontend.min.js";

initAll();

if (location.pathname === "/sandbox-access") {
  const next = document.querySelector('main form input[type="hidden"][name="next"]');
  let wanted = "";
  try {
    wanted = decodeURIComponent(location.hash.slice(1));
  } catch {
    wanted = "";
  }
  if (next && /^\/(?![/\\])[^\s\\]*$/.test(wanted)) next.value = wanted;
}
