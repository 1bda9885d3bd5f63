import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { brand } from "../../foundation/brand";
import { AccountButton, AccountInput, AccountText, revealName } from "../../foundation/form-kit";
import { HELP_PHONE, HELP_PHONE_URL, HelpFooter, WEBSITE_URL } from "../../foundation/help";
import { rem } from "../../foundation/ui";

const rgb = (hex: string) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")})`;

describe("AccountText", () => {
  test.each([
    // Sizes follow the claimant's text size: 17 and 24 at the default.
    [undefined, rgb(brand.muted), rem(17)],
    ["subtitle", rgb(brand.navy), rem(24)],
    ["title", rgb(brand.muted), rem(17)],
  ])("type %s", (type, color, size) => {
    render(<AccountText type={type} role="alert" style={{ marginTop: 4 }}>Hello</AccountText>);
    const el = screen.getByRole("alert");
    expect(el.style.color).toBe(color);
    expect(el.style.fontSize).toBe(size);
    expect(el.style.marginTop).toBe("4px");
  });
});

describe("AccountButton", () => {
  test.each([
    ["idle", {}, false, "1", 1],
    ["disabled", { disabled: true }, false, "0.5", 0],
    ["busy", { busy: true }, true, "0.5", 0],
  ])("%s primary button", (_n, props, busy, opacity, presses) => {
    const onPress = vi.fn();
    render(<AccountButton title="Sign in" onPress={onPress} {...props} />);
    const button = screen.getByRole("button", { name: "Sign in" });
    fireEvent.click(button);
    expect(onPress).toHaveBeenCalledTimes(presses);
    expect(button.style.opacity).toBe(opacity);
    expect(button.getAttribute("aria-disabled")).toBe(presses ? null : "true");
    expect(button.getAttribute("aria-busy")).toBe(busy ? "true" : null);
    expect(button.querySelector(".q-spinner") !== null).toBe(busy);
    expect(button.style.backgroundColor).toBe(rgb(brand.navy));
  });

  test("a link button keeps a transparent background even with a colour; pressing dims it", () => {
    render(<AccountButton title="Forgot?" variant="link" color="#ff0000" />);
    const button = screen.getByRole("button", { name: "Forgot?" });
    expect(button.style.backgroundColor).toBe("transparent");
    expect(button.style.minHeight).toBe("48px");
    fireEvent.pointerDown(button);
    expect(button.style.opacity).toBe("0.75");
    fireEvent.pointerUp(button);
    expect(button.style.opacity).toBe("1");
  });
});

describe("AccountInput", () => {
  const frame = (input: HTMLElement) => input.parentElement as HTMLElement;

  test("focus, error and the caller's handlers", () => {
    const order: string[] = [];
    render(<AccountInput label="Mobile number" error="Enter a number" onFocus={() => order.push("focus")} onBlur={() => order.push("blur")} />);
    const input = screen.getByLabelText("Mobile number");
    expect(frame(input).style.borderColor).toBe(rgb(brand.error));
    fireEvent.focus(input);
    expect(frame(input).style.borderColor).toBe(rgb(brand.error));
    expect(frame(input).style.backgroundColor).toBe(rgb(brand.white));
    fireEvent.blur(input);
    expect(frame(input).style.backgroundColor).toBe("rgb(248, 249, 252)");
    expect(order).toEqual(["focus", "blur"]);
    expect(input.getAttribute("autocapitalize")).toBe("none");
  });

  // A field's error line is no alert of its own (the form's summary is): it marks the field invalid and
  // describes it, and another field with the same problem can be marked and described by it too.
  test.each<[string, Record<string, string>, [string | null, string]]>([
    ["no error", {}, [null, ""]],
    ["its own error", { error: "Enter the code" }, ["true", "Error: Enter the code"]],
    ["another field's error", { invalidBy: "elsewhere" }, ["true", "Error: Wrong code"]],
  ])("%s: the field's invalid mark and description", (_what, props, [invalid, description]) => {
    render(
      <>
        <span id="elsewhere">Error: Wrong code</span>
        <AccountInput label="Code" {...props} />
      </>,
    );
    const input = screen.getByLabelText("Code");
    const describedBy = input.getAttribute("aria-describedby");
    expect([input.getAttribute("aria-invalid"), describedBy ? document.getElementById(describedBy)!.textContent : ""]).toEqual([invalid, description]);
    expect(frame(input).style.borderColor).toBe(rgb(invalid ? brand.error : brand.rule));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("without an error or options: navy focus border, no toggle, label alone", () => {
    render(<AccountInput label="Name" autoCapitalize="words" />);
    const input = screen.getByLabelText("Name");
    fireEvent.focus(input);
    expect(frame(input).style.borderColor).toBe(rgb(brand.navy));
    expect(screen.queryByRole("button")).toBeNull();
    expect(input.getAttribute("autocapitalize")).toBe("words");
  });

  test("secure entry starts hidden and the toggle flips it", async () => {
    render(<AccountInput label="Password" secureTextEntry labelAction={{ title: "Forgot password?", onPress: () => undefined, disabled: true }} />);
    const input = screen.getByLabelText("Password") as HTMLInputElement;
    expect(input.type).toBe("password");
    await act(async () => screen.getByRole("button", { name: "Show password" }).click());
    expect(input.type).toBe("text");
    expect(screen.getByRole("button", { name: "Hide password" })).toBeTruthy();
    expect(["Confirm password", "New password"].map((label) => revealName(label, false))).toEqual(["Show confirm password", "Show new password"]);
    expect(screen.getByRole("button", { name: "Forgot password?" }).getAttribute("aria-disabled")).toBe("true");
  });
});

describe("HelpFooter", () => {
  test("the help line's number and link", () => {
    expect(HELP_PHONE).toMatch(/^\d{4} \d{3} \d{4}$/);
    expect(HELP_PHONE_URL).toBe("tel:" + HELP_PHONE.replace(/ /g, ""));
  });

  test("in the desktop app the shell opens the address, and only a refusal shows the dial line", async () => {
    const open = vi.spyOn(window, "open");
    const invoke = vi
      .fn()
      .mockResolvedValueOnce(null)
      .mockRejectedValue("the address could not be opened: no application handles tel:");
    Object.defineProperty(window, "__QUILLORY__", { value: { invoke }, configurable: true });
    try {
      render(<HelpFooter />);
      const call = screen.getByRole("button", { name: `Call free ${HELP_PHONE}` });
      await act(async () => call.click());
      expect(invoke).toHaveBeenCalledWith("open_address", { url: HELP_PHONE_URL });
      expect(screen.getByRole("alert").textContent).toBe("");
      await act(async () => call.click());
      expect(screen.getAllByRole("alert").map((a) => a.textContent)).toEqual([`Please dial ${HELP_PHONE} on your phone.`]);
      await act(async () => screen.getByRole("link", { name: "website" }).click());
      expect(invoke).toHaveBeenLastCalledWith("open_address", { url: WEBSITE_URL });
      expect(open).not.toHaveBeenCalled();
    } finally {
      delete (window as unknown as { __QUILLORY__?: unknown }).__QUILLORY__;
      open.mockRestore();
    }
  });

  test("a refused call shows the dial line once; a successful one changes nothing", async () => {
    const open = vi.spyOn(window, "open").mockReturnValueOnce({} as Window).mockReturnValue(null);
    render(<HelpFooter />);
    const call = screen.getByRole("button", { name: `Call free ${HELP_PHONE}` });
    await act(async () => call.click());
    expect(open).toHaveBeenCalledWith(HELP_PHONE_URL, "_blank");
    // The alert line is on the page, empty, before any failure, so its text is announced when it comes.
    const line = screen.getByRole("alert");
    expect(line.textContent).toBe("");
    await act(async () => call.click());
    await act(async () => call.click());
    expect(screen.getAllByRole("alert")).toEqual([line]);
    expect(line.textContent).toBe(`Please dial ${HELP_PHONE} on your phone.`);
    expect(screen.getByRole("heading", { name: "A little help? Just give us a call." })).toBeTruthy();
    expect(screen.getByText("Quillory Benefits · Here to help, every step.")).toBeTruthy();
  });
});
