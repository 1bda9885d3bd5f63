import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import RootLayout from "../../app/_layout";
import { NavigationRoot } from "../../foundation/navigation";
import { createRouteMap } from "../../foundation/route-map";

const map = createRouteMap([
  ["index", async () => ({ default: () => <p>home screen</p> })],
  ["manage-account", async () => ({ default: () => <p>account screen</p> })],
]);

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, "", "/");
});

describe("root layout", () => {
  test.each([
    ["without a token", null, "account screen", "Account"],
    ["with a token", "tok", "home screen", null],
  ])("%s: nothing until the token is read, then the first screen under the curtain", async (_n, stored, text, title) => {
    if (stored) localStorage.setItem("brix_session_token", stored);
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    let container!: HTMLElement;
    act(() => {
      container = render(
        <NavigationRoot routeMap={map}>
          <RootLayout />
        </NavigationRoot>,
      ).container;
    });
    expect(container.innerHTML).toBe("");
    await act(async () => undefined);
    expect(getItem).toHaveBeenCalledWith("brix_session_token");
    await screen.findByText(text);
    expect(screen.getByTestId("opening-curtain").getAttribute("aria-hidden")).toBe("true");
    if (title) expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    else expect(container.querySelector("header")).toBeNull();
    expect(screen.queryByRole("button", { name: "Go back" })).toBeNull();
  });
});
