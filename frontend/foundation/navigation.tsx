import {
  Component,
  createContext,
  Suspense,
  use,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import { keepFocusInView } from "./focus-view";
import type { RouteMap, RouteModule } from "./route-map-types";
import { rem } from "./ui";

/** Header settings of one screen. */
export interface ScreenOptions {
  title?: string;
  headerShown?: boolean;
  headerBackVisible?: boolean;
  /** What the document is called while the screen is in front, before the app's name; by default the header's title. */
  documentTitle?: string;
}

export const APP_NAME = "Quillory";

/** The document's title for a screen: its own name, then the app's. */
export function documentTitleOf(options: ScreenOptions): string {
  const name = options.documentTitle ?? (options.headerShown !== false ? options.title : undefined);
  return name ? `${name} – ${APP_NAME}` : APP_NAME;
}

/** Look shared by every screen's header and content. */
export interface StackLook {
  headerBackground: string;
  headerTint: string;
  contentBackground: string;
}

/** One screen the stack declares: its route name, whether it sits behind the guard, its header settings. */
export interface ScreenDeclaration {
  name: string;
  guarded: boolean;
  options: ScreenOptions;
}

export interface Router {
  push(path: string): void;
  replace(path: string): void;
  back(): void;
  canGoBack(): boolean;
}

export const NOT_FOUND_ROUTE = "+not-found";
export const SITEMAP_ROUTE = "_sitemap";

interface Entry {
  key: string;
  route: string;
  path: string;
}

/** A navigation asked for but not yet applied: it is settled against the guard of the next render. */
type Request = { kind: "push" | "replace"; path: string } | { kind: "back" };

interface StackState {
  entries: Entry[];
  guard: boolean;
  requests: Request[];
}

// ---------------------------------------------------------------------------------------------------------
// Paths and routes

/** The route a path names: "/" is `index`, "/pip" is `pip`; anything else is the not-found route. */
export function routeForPath(path: string, routeNames: readonly string[]): string {
  let p = path.split(/[?#]/)[0] || "/";
  if (p.length > 1) p = p.replace(/\/+$/, "");
  if (p.endsWith(".html")) p = p.slice(0, -5);
  if (p === "/" || p === "/index") return "index";
  const name = p.slice(1);
  if (name === SITEMAP_ROUTE) return SITEMAP_ROUTE;
  if (!name.includes("/") && !name.startsWith("_") && routeNames.includes(name)) return name;
  return NOT_FOUND_ROUTE;
}

export function pathForRoute(route: string): string {
  return route === "index" ? "/" : "/" + route;
}

let keySeq = 0;
function makeEntry(path: string, routeNames: readonly string[]): Entry {
  const route = routeForPath(path, routeNames);
  const normal = route === NOT_FOUND_ROUTE ? path : pathForRoute(route) + (path.match(/[?#].*$/)?.[0] ?? "");
  return { key: `${route}-${++keySeq}`, route, path: normal };
}

// ---------------------------------------------------------------------------------------------------------
// Contexts

const RouteMapContext = createContext<RouteMap | null>(null);
const RouterContext = createContext<Router | null>(null);

interface ScreenContextValue {
  focused: boolean;
  setOptions: (options: ScreenOptions) => void;
  route: string;
  path: string;
}
const ScreenContext = createContext<ScreenContextValue | null>(null);

/** Gives the stack its route map; the entry mounts it around the root layout. */
export function NavigationRoot({ routeMap, children }: { routeMap: RouteMap; children?: ReactNode }) {
  return <RouteMapContext.Provider value={routeMap}>{children}</RouteMapContext.Provider>;
}

export function useRouter(): Router {
  const router = useContext(RouterContext);
  if (!router) throw new Error("useRouter must be used inside the stack");
  return router;
}

/** The path and route of the screen that calls it. */
export function useCurrentScreen(): { route: string; path: string } {
  const screen = useContext(ScreenContext);
  if (!screen) throw new Error("useCurrentScreen must be used inside a screen");
  return { route: screen.route, path: screen.path };
}

/** Whether the calling screen is the top of the stack. */
export function useIsFocused(): boolean {
  return useContext(ScreenContext)?.focused ?? false;
}

/**
 * Runs `effect` when the screen first shows and each time it comes back to the top of the stack; its
 * cleanup runs when the screen is covered or removed. Pass a stable callback.
 */
export function useFocusEffect(effect: () => void | (() => void)): void {
  const focused = useIsFocused();
  useEffect(() => {
    if (!focused) return undefined;
    const cleanup = effect();
    return typeof cleanup === "function" ? cleanup : undefined;
  }, [focused, effect]);
}

/** Changes the calling screen's header settings while it is mounted. */
export function useScreenOptions(options: ScreenOptions): void {
  const screen = useContext(ScreenContext);
  const setOptions = screen?.setOptions;
  const json = JSON.stringify(options);
  useLayoutEffect(() => {
    setOptions?.(JSON.parse(json) as ScreenOptions);
  }, [setOptions, json]);
}

// ---------------------------------------------------------------------------------------------------------
// The stack

export interface StackProps {
  screens: ScreenDeclaration[];
  /** Whether the guarded screens are available. */
  guard: boolean;
  /** The screen a request for an unavailable route ends on. */
  fallback: string;
  look: StackLook;
  /** The path the stack starts on; by default the window's. */
  initialPath?: string;
}

/**
 * Our stack navigator. Every screen on the stack stays mounted; only the top one is shown. While the
 * guard is down, the guarded screens leave the stack and any request for them ends on the fallback.
 * The address bar follows the top screen, so a reload lands on the same route.
 */
export function Stack({ screens, guard, fallback, look, initialPath }: StackProps) {
  const routeMap = useContext(RouteMapContext);
  if (!routeMap) throw new Error("Stack needs a NavigationRoot");
  const names = useMemo(() => screens.map((s) => s.name), [screens]);
  const declared = useMemo(() => new Map(screens.map((s) => [s.name, s])), [screens]);

  const available = useCallback(
    (route: string, guardUp: boolean) => guardUp || !(declared.get(route)?.guarded ?? false),
    [declared],
  );
  const sanitize = useCallback(
    (entries: Entry[], guardUp: boolean): Entry[] => {
      const kept = entries.filter((e) => available(e.route, guardUp));
      return kept.length ? kept : [makeEntry(pathForRoute(fallback), names)];
    },
    [available, fallback, names],
  );

  const target = useCallback(
    (path: string, guardUp: boolean) => {
      const entry = makeEntry(path, names);
      return available(entry.route, guardUp) ? entry : makeEntry(pathForRoute(fallback), names);
    },
    [available, fallback, names],
  );

  // Navigations are queued and applied while rendering, against the guard of that render. A screen
  // that raises the session flag and moves to a guarded route in the same handler therefore lands
  // there, instead of being judged by the guard as it was before the flag went up.
  const settle = (s: StackState, guardUp: boolean): StackState => {
    let entries = s.guard !== guardUp && !guardUp ? sanitize(s.entries, guardUp) : s.entries;
    for (const request of s.requests) {
      if (request.kind === "back") {
        if (entries.length > 1) entries = entries.slice(0, -1);
        continue;
      }
      const entry = target(request.path, guardUp);
      if (request.kind === "replace") {
        entries = [...entries.slice(0, -1), entry];
        continue;
      }
      const top = entries[entries.length - 1];
      const refused = entry.route === fallback && entry.route !== routeForPath(request.path, names);
      if (refused && top?.route === fallback) continue;
      entries = [...entries, entry];
    }
    return { entries, guard: guardUp, requests: [] };
  };

  const [state, setState] = useState<StackState>(() => {
    const start = initialPath ?? (typeof window !== "undefined" ? window.location.pathname + window.location.search : "/");
    return { entries: sanitize([makeEntry(start, names)], guard), guard, requests: [] };
  });
  let current = state;
  if (state.guard !== guard || state.requests.length > 0) {
    current = settle(state, guard);
    setState(current);
  }

  const stateRef = useRef(current);
  stateRef.current = current;

  const router = useMemo<Router>(() => {
    const queue = (request: Request) => setState((s) => ({ ...s, requests: [...s.requests, request] }));
    return {
      push: (path) => queue({ kind: "push", path }),
      replace: (path) => queue({ kind: "replace", path }),
      back: () => queue({ kind: "back" }),
      canGoBack: () => stateRef.current.entries.length > 1,
    };
  }, []);

  const entries = current.entries;
  const top = entries[entries.length - 1];

  // At start and after every change of screen, focus moves to the screen's heading, as a screen
  // reader user expects (unless the claimant has meanwhile put it somewhere on the new screen).
  const screensRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const shown = screensRef.current?.querySelector<HTMLElement>(":scope > section:not([aria-hidden])");
    return shown ? focusWithin(shown) : undefined;
  }, [top.key]);
  // Whatever takes focus stays clear of the header and the bars, whatever the engine scrolled.
  useEffect(() => keepFocusInView(), []);
  useEffect(() => {
    if (typeof window === "undefined") return;
    const here = window.location.pathname + window.location.search + window.location.hash;
    if (here !== top.path) window.history.replaceState(window.history.state, "", top.path);
  }, [top.path]);

  return (
    <RouterContext.Provider value={router}>
      <div ref={screensRef} style={{ flex: 1, display: "flex", flexDirection: "column", minHeight: 0, position: "relative" }}>
        {entries.map((entry, i) => (
          <ScreenHost
            key={entry.key}
            entry={entry}
            focused={i === entries.length - 1}
            canGoBack={i > 0}
            declaration={declared.get(entry.route)}
            look={look}
            routeMap={routeMap}
            onBack={router.back}
            screens={screens}
          />
        ))}
      </div>
    </RouterContext.Provider>
  );
}

const HEADING = "h1, h2, h3, h4, h5, h6, [role=heading]";
const CONTROL = "a[href], button, input, textarea, select, [tabindex]:not([tabindex='-1'])";

/**
 * Focuses the first heading inside `area`, or its first control when it has none, once it has drawn
 * one (a screen's code may still be loading). Unless `always`, it leaves focus alone when it has
 * meanwhile gone somewhere else on the page. Gives the function that stops waiting.
 */
export function focusWithin(area: HTMLElement, always = false): () => void {
  const place = (): boolean => {
    const active = document.activeElement;
    if (!always && active && active !== document.body && active.isConnected && !active.closest("[inert]")) return true;
    const target = area.querySelector<HTMLElement>(HEADING) ?? area.querySelector<HTMLElement>(CONTROL);
    if (!target) return false;
    if (target.matches(HEADING) && !target.hasAttribute("tabindex")) target.tabIndex = -1;
    target.focus();
    return true;
  };
  if (place()) return () => undefined;
  const watch = new MutationObserver(() => {
    if (place()) watch.disconnect();
  });
  watch.observe(area, { childList: true, subtree: true });
  return () => watch.disconnect();
}

interface ScreenHostProps {
  entry: Entry;
  focused: boolean;
  canGoBack: boolean;
  declaration: ScreenDeclaration | undefined;
  look: StackLook;
  routeMap: RouteMap;
  onBack: () => void;
  screens: ScreenDeclaration[];
}

function ScreenHost({ entry, focused, canGoBack, declaration, look, routeMap, onBack, screens }: ScreenHostProps) {
  const [runtime, setRuntime] = useState<ScreenOptions>({});
  const setOptions = useCallback((o: ScreenOptions) => setRuntime((r) => ({ ...r, ...o })), []);
  const builtIn = entry.route === NOT_FOUND_ROUTE || entry.route === SITEMAP_ROUTE;
  const base: ScreenOptions = builtIn
    ? { headerShown: true, title: entry.route === SITEMAP_ROUTE ? "Sitemap" : "Oops!" }
    : (declaration?.options ?? {});
  const options = { headerShown: true, headerBackVisible: true, ...base, ...runtime };
  const screen = useMemo(() => ({ focused, setOptions, route: entry.route, path: entry.path }), [focused, setOptions, entry.route, entry.path]);

  // The document is named after the screen in front.
  const documentTitle = documentTitleOf(options);
  useEffect(() => {
    if (focused) document.title = documentTitle;
  }, [focused, documentTitle]);

  const style: CSSProperties = {
    position: "absolute",
    inset: 0,
    display: focused ? "flex" : "none",
    flexDirection: "column",
    background: look.contentBackground,
  };
  return (
    <ScreenContext.Provider value={screen}>
      <section data-route={entry.route} aria-hidden={focused ? undefined : true} inert={!focused} style={style}>
        {/* The screen in front is the page's main landmark, its header included. */}
        <main style={{ flex: 1, display: "flex", flexDirection: "column", minHeight: 0 }}>
          {options.headerShown ? (
            <Header title={options.title ?? entry.route} back={canGoBack && options.headerBackVisible !== false} onBack={onBack} look={look} />
          ) : null}
          <div style={{ flex: 1, display: "flex", flexDirection: "column", minHeight: 0 }}>
            <ScreenBoundary>
              <Suspense fallback={null}>
                {entry.route === NOT_FOUND_ROUTE ? (
                  <NotFoundScreen path={entry.path} />
                ) : entry.route === SITEMAP_ROUTE ? (
                  <SitemapScreen screens={screens} />
                ) : (
                  <RouteScreen routeMap={routeMap} route={entry.route} />
                )}
              </Suspense>
            </ScreenBoundary>
          </div>
        </main>
      </section>
    </ScreenContext.Provider>
  );
}

function RouteScreen({ routeMap, route }: { routeMap: RouteMap; route: string }) {
  const mod: RouteModule = use(routeMap.load(route));
  const Screen = mod.default;
  return <Screen />;
}

// A route file that cannot be fetched leaves its screen empty; the rest of the app keeps running.
class ScreenBoundary extends Component<{ children?: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch(error: unknown) {
    console.error(error);
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

/** The stack's own header, marked so that it can be told apart from a screen's own header element. */
function Header({ title, back, onBack, look }: { title: string; back: boolean; onBack: () => void; look: StackLook }) {
  return (
    <header
      data-stack-header=""
      style={{
        display: "flex",
        flexDirection: "row",
        alignItems: "center",
        gap: 8,
        minHeight: 56,
        padding: "0 12px",
        background: look.headerBackground,
        color: look.headerTint,
        flex: "none",
      }}
    >
      {/* The heading comes first in the document and the back button is drawn before it: focus lands
          on the heading when the screen opens, and Tab from there reaches the back button first. */}
      <h1 style={{ margin: back ? 0 : "0 0 0 4px", fontSize: rem(18), lineHeight: rem(24), fontWeight: 600, color: look.headerTint }}>{title}</h1>
      {back ? (
        <button type="button" className="q-pressable" aria-label="Go back" onClick={onBack} style={{ order: -1, width: 40, height: 40, alignItems: "center", justifyContent: "center", color: look.headerTint }}>
          <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden focusable="false">
            <path fill="currentColor" d="M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z" />
          </svg>
        </button>
      ) : null}
    </header>
  );
}

function NotFoundScreen({ path }: { path: string }) {
  const router = useRouter();
  return (
    <div style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 12, padding: 24 }}>
      <h2 style={{ margin: 0, fontSize: rem(22) }}>Unmatched route</h2>
      <p style={{ margin: 0 }}>Nothing lives at {path}.</p>
      <button type="button" className="q-pressable" onClick={() => router.replace("/")} style={{ textDecoration: "underline", padding: 8 }}>
        Go to the home screen
      </button>
    </div>
  );
}

function SitemapScreen({ screens }: { screens: ScreenDeclaration[] }) {
  const router = useRouter();
  return (
    <nav className="q-scroll" style={{ padding: 16, gap: 4 }}>
      {screens.map((s) => (
        <button key={s.name} type="button" className="q-pressable" onClick={() => router.push(pathForRoute(s.name))} style={{ padding: "12px 8px", justifyContent: "flex-start" }}>
          {pathForRoute(s.name)}
        </button>
      ))}
    </nav>
  );
}
