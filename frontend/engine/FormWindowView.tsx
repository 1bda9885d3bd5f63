// Stands where an embedded web view would: drives the desktop shell's form window and gives the run
// controller a handle for running scripts in the form's current page.
import { useEffect, useImperativeHandle, useRef, useState, type CSSProperties, type Ref } from "react";
import { requireSessionAccount } from "../foundation/account-api";
import { shownMessage } from "../foundation/brix";
import { DESKTOP_MODE, PAGE_CHANGED, closeFormWindow, injectIntoForm, onFormLoad, onFormMessage, openFormWindow, reloadForm } from "./form-window";
import { rem } from "../foundation/ui";

export interface FormLoadEvent {
  /** At a load's end: the new page's HTTP status, or why the load failed (no new page then). */
  nativeEvent: { url: string; status?: number; error?: string };
}

export interface FormMessageEvent {
  nativeEvent: { data: string };
}

/** The run controller's callbacks for the form window's loads and messages. */
export interface FormEvents {
  onLoadStart?: (e: FormLoadEvent) => void;
  onLoadEnd?: (e: FormLoadEvent) => void;
  onMessage?: (e: FormMessageEvent) => void;
  /** A script could not be run because the window `form` is no longer open (closed by hand). */
  onWindowClosed?: () => void;
  /** A script for one document did not run: the window shows another page now. */
  onPageChanged?: () => void;
}

/** What the view offers the run controller while it is mounted; the same object for the whole mount. */
export interface FormViewHandle {
  /** Runs a script in the form's page; with `document`, only in that document (see injectIntoForm). */
  injectJavaScript(script: string, document?: string): void;
  reload(): void;
  /** Settles once the window has been asked to run an empty script; a closed window is reported to `onWindowClosed`. */
  check?(): Promise<void>;
}

export interface FormWindowViewProps extends FormEvents {
  source: { uri: string };
  injectedJavaScript?: string;
  style?: CSSProperties;
  ref?: Ref<FormViewHandle | null>;
}

const textOf = (e: unknown) => String(e instanceof Error ? e.message : e);
const say = (what: string) => (e: unknown) => console.error(`${what}: ${textOf(e)}`);

/** The shell's answer to a script for a window that is not open. */
export const WINDOW_CLOSED = "the form window is closed";

/** How a load ended, as far as the shell said and in the form the run controller takes it. */
function loadEnding(status: unknown, error: unknown): { status?: number; error?: string } {
  if (typeof error === "string" && error !== "") return { error };
  return typeof status === "number" && Number.isInteger(status) && status > 0 ? { status } : {};
}

export const DESKTOP_TEXT = "The form is open in its own window.";
export const BROWSER_TEXT = "Your form opens in the Quillory desktop app or on your phone.";

export function FormWindowView(props: FormWindowViewProps) {
  const { ref, style } = props;
  // The callbacks and the injected script are read when each event arrives: always the latest props.
  const latest = useRef(props);
  latest.current = props;
  const [openFailure, setOpenFailure] = useState<string | null>(null);
  // Settles once the shell has answered this mount's request to open the window. A script asked for
  // before then (a run started the moment the screen appears) waits for it instead of reaching a
  // window that does not exist yet, which the shell would answer as closed.
  const opened = useRef<Promise<unknown>>(Promise.resolve());
  const whenOpen = (send: () => Promise<unknown>) => opened.current.then(send);
  // The shell sends no event when the window is closed by hand; a script it refuses for that reason is
  // how the view learns of it.
  const failed = (what: string) => (e: unknown) => {
    say(what)(e);
    if (textOf(e) === WINDOW_CLOSED) latest.current.onWindowClosed?.();
  };
  // A script for one page that met another is no failure: the run reads the page again.
  const bound = (e: unknown) => {
    if (textOf(e) === PAGE_CHANGED) latest.current.onPageChanged?.();
    else failed("Form window script failed")(e);
  };

  useImperativeHandle(
    ref,
    () => ({
      injectJavaScript(script: string, document?: string) {
        if (!DESKTOP_MODE) return;
        if (document === undefined) whenOpen(() => injectIntoForm(script)).catch(failed("Form window script failed"));
        else whenOpen(() => injectIntoForm(script, document)).catch(bound);
      },
      reload() {
        if (DESKTOP_MODE) whenOpen(() => reloadForm()).catch(failed("Form window reload failed"));
      },
      async check() {
        if (DESKTOP_MODE) await whenOpen(() => injectIntoForm("true;")).then(() => undefined, failed("Form window check failed"));
      },
    }),
    [],
  );

  useEffect(() => {
    if (!DESKTOP_MODE) return;
    let mounted = true;
    const stops: Promise<(() => Promise<void>) | null>[] = [];
    const quietly = (p: Promise<() => Promise<void>>) => p.catch(() => null);

    stops.push(
      quietly(
        onFormLoad(({ url, finished, status, error }) => {
          const current = latest.current;
          if (!finished) {
            current.onLoadStart?.({ nativeEvent: { url } });
            return;
          }
          const event = { nativeEvent: { url, ...loadEnding(status, error) } };
          // A load that failed brought no new page: the page shown has had its scripts already.
          if (current.injectedJavaScript && event.nativeEvent.error === undefined) {
            const script = current.injectedJavaScript;
            whenOpen(() => injectIntoForm(script)).catch(failed("Form window script failed"));
          }
          current.onLoadEnd?.(event);
        }),
      ),
    );
    stops.push(quietly(onFormMessage((data) => latest.current.onMessage?.({ nativeEvent: { data } }))));
    // The window opens on the signed-in account's own form session.
    const uri = latest.current.source.uri;
    // A view left before the account is known opens nothing: its close has already been sent.
    const opening = requireSessionAccount().then((account) => (mounted ? openFormWindow(uri, account) : null));
    opened.current = opening.catch(() => undefined);
    opening.catch((e: unknown) => {
      say("Form window did not open")(e);
      if (mounted) setOpenFailure(shownMessage(e));
    });

    return () => {
      mounted = false;
      for (const stop of stops) void stop.then((end) => end?.().catch(() => undefined));
      closeFormWindow().catch(say("Form window did not close"));
    };
  }, []);

  const text = !DESKTOP_MODE ? BROWSER_TEXT : openFailure === null ? DESKTOP_TEXT : `The form window couldn’t be opened: ${openFailure}`;
  return (
    <div style={{ display: "flex", alignItems: "center", justifyContent: "center", padding: 24, ...style }}>
      <p style={{ fontSize: rem(16), color: "#4b5563", textAlign: "center", margin: 0 }}>{text}</p>
    </div>
  );
}
