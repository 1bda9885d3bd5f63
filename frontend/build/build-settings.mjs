// Build settings compiled into the front end, read once when it is built. A setting that cannot be
// what it names stops the build: a live-service origin the engine cannot recognise would make every
// origin count as a sandbox, with placeholders typed into the real service.

export const DEFAULT_BRIX_ORIGIN = "http://127.0.0.1:4000";
export const DEFAULT_LIVE_FORM_ORIGIN = "https://apply-for-pip.service.gov.uk";

/**
 * The live claim service's origin from its setting (the default when unset or empty), written as its
 * origin: "https://", the host and any port, nothing else. Anything else throws with what is wrong.
 * @param {string | undefined} value
 * @returns {string}
 */
export function liveFormOrigin(value) {
  const text = value === undefined || value === "" ? DEFAULT_LIVE_FORM_ORIGIN : value;
  const refuse = () => {
    throw new Error(
      `QUILLORY_LIVE_FORM_ORIGIN must be an https origin, "https://" and a host with no path, such as ${DEFAULT_LIVE_FORM_ORIGIN}; ${JSON.stringify(text)} is not one`,
    );
  };
  if (!/^https:\/\/[^/?#\s]+\/?$/i.test(text)) refuse();
  let url;
  try {
    url = new URL(text);
  } catch {
    return refuse();
  }
  if (url.username !== "" || url.password !== "" || url.hostname === "") refuse();
  return url.origin;
}

/**
 * The compiled-in settings for the bundler's `define`, from the environment of the build.
 * @param {Record<string, string | undefined>} env
 * @returns {Record<string, string>}
 */
export function buildDefines(env) {
  return {
    "import.meta.env.QUILLORY_BRIX_ORIGIN": JSON.stringify(env.QUILLORY_BRIX_ORIGIN || DEFAULT_BRIX_ORIGIN),
    "import.meta.env.QUILLORY_LIVE_FORM_ORIGIN": JSON.stringify(liveFormOrigin(env.QUILLORY_LIVE_FORM_ORIGIN)),
  };
}
