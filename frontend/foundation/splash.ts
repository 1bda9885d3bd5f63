// The start-up splash has no native counterpart in the web view: until the session is known the window
// shows the empty pre-rendered frame. These calls mark the two moments for the rest of the code.
let held = false;

export function holdSplash(): void {
  held = true;
}

export function hideSplash(): void {
  held = false;
}

export function splashHeld(): boolean {
  return held;
}
