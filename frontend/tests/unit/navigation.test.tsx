import { act, render, screen, waitFor } from "@testing-library/react";
import { useCallback, useEffect, useState } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { NavigationRoot, Stack, useFocusEffect, useRouter, useScreenOptions, type Router, type ScreenDeclaration } from "../../foundation/navigation";
import { createRouteMap } from "../../foundation/route-map";

const log: string[] = [];
let router: Router;

function makeScreen(name: string) {
  return function TestScreen() {
    router = useRouter();
    const [count, setCount] = useState(0);
    useEffect(() => {
      log.push(`mount ${name}`);
      return () => void log.push(`unmount ${name}`);
    }, []);
    useFocusEffect(
      useCallback(() => {
        log.push(`focus ${name}`);
        return () => void log.push(`blur ${name}`);
      }, []),
    );
    return (
      <button type="button" onClick={() => setCount((c) => c + 1)}>
        {name} {count}
      </button>
    );
  };
}

function RetitledScreen() {
  router = useRouter();
  useScreenOptions({ title: "Changed title" });
  return <p>retitled</p>;
}

const SCREENS: ScreenDeclaration[] = [
  { name: "manage-account", guarded: false, options: { title: "Account" } },
  { name: "index", guarded: true, options: { headerShown: false } },
  { name: "pip", guarded: true, options: { title: "PIP application" } },
  { name: "dev", guarded: true, options: { title: "Dev" } },
  { name: "broken", guarded: true, options: { title: "Broken" } },
];
const LOOK = { headerBackground: "#001236", headerTint: "#FFFFFF", contentBackground: "#EEF0F7" };

function routeMap() {
  return createRouteMap([
    ["broken", () => Promise.reject(new Error("load failed"))],
    ["dev", async () => ({ default: RetitledScreen })],
    ["index", async () => ({ default: makeScreen("index") })],
    ["manage-account", async () => ({ default: makeScreen("account") })],
    ["pip", async () => ({ default: makeScreen("pip") })],
  ]);
}

async function mount(start: string, guard = true) {
  const map = routeMap();
  const ui = (g: boolean) => (
    <NavigationRoot routeMap={map}>
      <Stack screens={SCREENS} guard={g} fallback="manage-account" look={LOOK} initialPath={start} />
    </NavigationRoot>
  );
  let result!: ReturnType<typeof render>;
  await act(async () => {
    result = render(ui(guard));
  });
  return { ...result, setGuard: (g: boolean) => act(async () => result.rerender(ui(g))) };
}

const visible = (name: string) => screen.getByText(new RegExp(`^${name} \\d+$`)).closest("section")!.style.display !== "none";

beforeEach(() => {
  log.length = 0;
  window.history.replaceState(null, "", "/");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("stack navigator", () => {
  test("push keeps the lower screen mounted with its state; back unmounts the top", async () => {
    await mount("/");
    const home = await screen.findByText("index 0");
    await act(async () => home.click());
    expect(router.canGoBack()).toBe(false);
    await act(async () => router.push("/pip"));
    await screen.findByText("pip 0");
    expect(visible("index")).toBe(false);
    expect(visible("pip")).toBe(true);
    expect(screen.getByText("index 1").closest("section")!.getAttribute("aria-hidden")).toBe("true");
    expect(router.canGoBack()).toBe(true);
    expect(window.location.pathname).toBe("/pip");
    expect(log).toEqual(["mount index", "focus index", "blur index", "mount pip", "focus pip"]);

    log.length = 0;
    await act(async () => router.back());
    expect(screen.queryByText(/^pip/)).toBeNull();
    expect(visible("index")).toBe(true);
    expect(screen.getByText("index 1")).toBeTruthy();
    expect(log).toEqual(["unmount pip", "blur pip", "focus index"]);
    expect(window.location.pathname).toBe("/");
    await act(async () => router.back());
    expect(screen.getByText("index 1")).toBeTruthy();
  });

  test("replace swaps the top screen and keeps the ones below", async () => {
    await mount("/");
    await screen.findByText("index 0");
    await act(async () => router.push("/pip"));
    await screen.findByText("pip 0");
    log.length = 0;
    await act(async () => router.replace("/manage-account"));
    await screen.findByText("account 0");
    expect(log).toEqual(["unmount pip", "blur pip", "mount account", "focus account"]);
    expect(router.canGoBack()).toBe(true);
    expect(window.location.pathname).toBe("/manage-account");
  });

  test("the header shows the title, the back arrow only above another screen, and run-time options", async () => {
    await mount("/pip");
    await screen.findByText("pip 0");
    expect(screen.getByRole("heading", { name: "PIP application" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Go back" })).toBeNull();
    await act(async () => router.push("/dev"));
    await screen.findByText("retitled");
    expect(screen.getByRole("heading", { name: "Changed title" })).toBeTruthy();
    await act(async () => screen.getByRole("button", { name: "Go back" }).click());
    expect(screen.queryByText("retitled")).toBeNull();
  });

  test("a route file that fails to load leaves its screen empty and the stack working", async () => {
    await mount("/");
    await screen.findByText("index 0");
    await act(async () => router.push("/broken"));
    await screen.findByRole("heading", { name: "Broken" });
    await act(async () => router.back());
    expect(visible("index")).toBe(true);
  });

  test.each([
    ["/", "index"],
    ["/pip/", "pip"],
    ["/pip.html", "pip"],
    ["/nowhere", "+not-found"],
    ["/_layout", "+not-found"],
    ["/_sitemap", "_sitemap"],
  ])("the path %s opens the route %s", async (path, route) => {
    const { container } = await mount(path);
    await waitFor(() => expect(container.querySelector("section")!.dataset.route).toBe(route));
  });
});

describe("signed-in guard", () => {
  test.each(["/", "/pip", "/dev"])("while signed out, a start on %s ends on the account screen", async (start) => {
    await mount(start, false);
    await screen.findByText("account 0");
    expect(window.location.pathname).toBe("/manage-account");
    expect(screen.queryByRole("button", { name: "Go back" })).toBeNull();
  });

  test("requests for guarded routes end on the account screen; signing in moves nothing", async () => {
    const { setGuard, container } = await mount("/", false);
    await screen.findByText("account 0");
    await act(async () => router.push("/pip"));
    await act(async () => router.push("/"));
    expect(container.querySelectorAll("section").length).toBe(1);
    await setGuard(true);
    expect(container.querySelectorAll("section").length).toBe(1);
    expect(visible("account")).toBe(true);
    await act(async () => router.replace("/"));
    await screen.findByText("index 0");
  });

  test("signing out drops the guarded screens and leaves the account screen in front", async () => {
    const { setGuard, container } = await mount("/");
    await screen.findByText("index 0");
    await act(async () => router.push("/pip"));
    await act(async () => router.push("/manage-account"));
    await screen.findByText("account 0");
    await setGuard(false);
    expect([...container.querySelectorAll("section")].map((s) => s.dataset.route)).toEqual(["manage-account"]);
    await act(async () => router.back());
    await act(async () => router.push("/pip"));
    expect([...container.querySelectorAll("section")].map((s) => s.dataset.route)).toEqual(["manage-account"]);
    expect(log).toContain("unmount pip");
  });

  test("raising the guard and replacing the route in one handler lands on the guarded route", async () => {
    const map = routeMap();
    let signInAndGo!: (path: string) => void;
    function Gate() {
      const [up, setUp] = useState(false);
      signInAndGo = (path) => {
        setUp(true);
        router.replace(path);
      };
      return <Stack screens={SCREENS} guard={up} fallback="manage-account" look={LOOK} initialPath="/manage-account" />;
    }
    await act(async () => {
      render(
        <NavigationRoot routeMap={map}>
          <Gate />
        </NavigationRoot>,
      );
    });
    await screen.findByText("account 0");
    await act(async () => signInAndGo("/pip"));
    await screen.findByText("pip 0");
    expect(window.location.pathname).toBe("/pip");
    expect(screen.queryByText(/^account/)).toBeNull();
  });

  test("signing out while on a guarded screen falls back to the account screen", async () => {
    const { setGuard } = await mount("/pip");
    await screen.findByText("pip 0");
    await setGuard(false);
    await screen.findByText("account 0");
    expect(screen.queryByText(/^pip/)).toBeNull();
  });
});

describe("route map", () => {
  test("loads each route once, shares a pending load and retries after a failure", async () => {
    let attempts = 0;
    const mod = { default: () => null };
    const map = createRouteMap([
      ["a", async () => mod],
      ["b", () => (++attempts === 1 ? Promise.reject(new Error("offline")) : Promise.resolve(mod))],
    ]);
    expect(map.keys()).toEqual(["a", "b"]);
    expect(map.load("a")).toBe(map.load("a"));
    await expect(map.load("a")).resolves.toBe(mod);
    expect(map.loaded("a")).toBe(mod);
    await expect(map.load("b")).rejects.toThrow("offline");
    await expect(map.load("b")).resolves.toBe(mod);
    expect(() => map.resolve("a")).toThrow();
    await expect(map.load("zzz")).rejects.toThrow();
  });
});
