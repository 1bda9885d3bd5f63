/** The maker's free help line, as the screens show it and as a "tel:" link. */
export const HELP_PHONE = "0800 048 7714";
export const HELP_PHONE_URL = "tel:" + HELP_PHONE.replace(/ /g, "");
