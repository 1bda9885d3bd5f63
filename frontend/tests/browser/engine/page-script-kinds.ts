// Which of the engine's page scripts a script text sent to the form window is, whichever build made it
// (the app's is minified): each is a routine called with its data, the look with the shell's message
// limit and the reason it gives for a page too large, an action script with its list, the look's handle
// and the form's origin.
import { LOOK_TOO_LONG, MAX_PAGE_MESSAGE_BYTES } from "../../../engine/page-scripts";

const LOOK_DATA = `)(${MAX_PAGE_MESSAGE_BYTES}, ${JSON.stringify(LOOK_TOO_LONG)});\ntrue;`;

export const isLook = (script: string): boolean => script.endsWith(LOOK_DATA);
export const isActions = (script: string): boolean => /\)\(\[[\s\S]*\], (null|\{[^{}]*\}), "[^"]*"\);\ntrue;$/.test(script);
