// Keeps the focused control in view. Each screen's content scrolls in its own region between the
// header and the bars, and the app's web engine leaves a control where it is when Tab reaches it
// partly in view: half under the header after Tab wraps round, or half under a bottom bar. So, on
// every focus, each region that scrolls the control is scrolled (no more than needed) until the
// control, with room for its focus ring, lies wholly inside it; a field's label and message come into
// view with it when they fit.

/** Room kept around a focused control: its 4-pixel ring and a margin, as the style sheet's scroll margin. */
export const FOCUS_ROOM = 16;

interface Box {
  top: number;
  bottom: number;
}

/** What should be in view when `el` has focus: the control, widened to its field when that fits in `height`. */
function wanted(el: HTMLElement, height: number): Box {
  const own = el.getBoundingClientRect();
  const box = { top: own.top - FOCUS_ROOM, bottom: own.bottom + FOCUS_ROOM };
  const parts: Element[] = [...((el as HTMLInputElement).labels ?? [])];
  const field = el.closest("[data-field]");
  if (field) parts.push(field);
  for (const part of parts) {
    const r = part.getBoundingClientRect();
    const top = Math.min(box.top, r.top - FOCUS_ROOM);
    const bottom = Math.max(box.bottom, r.bottom + FOCUS_ROOM);
    if (bottom - top <= height) {
      box.top = top;
      box.bottom = bottom;
    }
  }
  return box;
}

/** Scrolls each region around `el`, innermost first, so that `el` with its room lies inside it. */
export function revealFocused(el: HTMLElement): void {
  for (let region = el.parentElement; region; region = region.parentElement) {
    const style = getComputedStyle(region);
    if (!/(auto|scroll)/.test(style.overflowY) || region.scrollHeight <= region.clientHeight) continue;
    const frame = region.getBoundingClientRect();
    const top = frame.top + region.clientTop;
    const bottom = top + region.clientHeight;
    const box = wanted(el, region.clientHeight);
    let by = 0;
    if (box.top < top) by = box.top - top;
    else if (box.bottom > bottom) by = Math.min(box.bottom - bottom, box.top - top);
    if (by !== 0) region.scrollTop += by;
  }
}

/**
 * From now on keeps whatever takes focus in the document in view, after the engine's own scrolling
 * (once at once, and again on the next frame, when a screen may still be laying itself out). Focus
 * that a press of the pointer gives waits for the pointer to come up, so that a press is never moved
 * away from under the pointer. Gives the function that stops.
 */
export function keepFocusInView(doc: Document = document): () => void {
  let pressing = false;
  let waiting: HTMLElement | null = null;
  const reveal = (el: HTMLElement) => {
    revealFocused(el);
    requestAnimationFrame(() => {
      if (doc.activeElement === el) revealFocused(el);
    });
  };
  const onFocus = (event: FocusEvent) => {
    const el = event.target;
    if (!(el instanceof HTMLElement)) return;
    if (pressing) waiting = el;
    else reveal(el);
  };
  const onDown = () => {
    pressing = true;
  };
  const onUp = () => {
    pressing = false;
    const el = waiting;
    waiting = null;
    if (el && doc.activeElement === el) reveal(el);
  };
  doc.addEventListener("focusin", onFocus);
  doc.addEventListener("pointerdown", onDown, true);
  doc.addEventListener("pointerup", onUp, true);
  doc.addEventListener("pointercancel", onUp, true);
  return () => {
    doc.removeEventListener("focusin", onFocus);
    doc.removeEventListener("pointerdown", onDown, true);
    doc.removeEventListener("pointerup", onUp, true);
    doc.removeEventListener("pointercancel", onUp, true);
  };
}
