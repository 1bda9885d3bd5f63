import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { spacedNiNumber, type Adjustments, type GpChoice, type SavedGp, type SaveState } from "../../journey/claim-details";
import { callLine } from "../../journey/CallMarloScreen";
import { AdjustmentsItem, fileSizeText, GpItem, NiNumberItem, savedGpLine } from "../../journey/PrepItems";
import { parseTicks } from "../../journey/RegisterDwpScreen";

const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
// A save button's name says what it saves ("Save to my claim: GP details"); its words lead the name.
const button = (words: string) => screen.getByRole("button", { name: (name) => name === words || name.startsWith(`${words}: `) });

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("brix_session_token", "tok-1");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("small texts", { timeout: 20_000 }, () => {
  it.each([
    [300, "1 KB"],
    [0, "1 KB"],
    [1536, "2 KB"],
    [1535, "1 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5242880, "5.0 MB"],
  ])("a file of %i bytes is %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each<[SavedGp, string]>([
    [{ gpName: "Dr Ng", surgery: "Grey Street Surgery", postcode: "NE1 6EE", phone: "0191 498 0302", lastSpokeToThem: "May" }, "Dr Ng, Grey Street Surgery, NE1 6EE · 0191 498 0302"],
    [{ gpName: "", surgery: "Grey Street Surgery", postcode: "NE1 6EE", phone: "", lastSpokeToThem: "May" }, "Grey Street Surgery, NE1 6EE"],
  ])("saved GP line %#", (gp, line) => {
    expect(savedGpLine(gp)).toBe(line);
  });

  it.each([
    [false, true, 3, "Marlo will ring your phone and pick up where you left off. 3 topics to go."],
    [false, true, 1, "Marlo will ring your phone and pick up where you left off. 1 topic to go."],
    [true, false, 0, "Done. Marlo has everything she needs. Change anything here before you open your form."],
    [false, false, 0, "Marlo rings your phone and asks about your day-to-day. Up to an hour, whenever suits you. Stop any time and she picks up where you left off."],
  ])("call line (done %s, part way %s, %i to go)", (done, partWay, toGo, line) => {
    expect(callLine(done, partWay, toGo)).toBe(line);
  });

  it.each([
    [null, { personal: false, gp: false, abroad: false, stays: false }],
    ['{"gp":true}', { personal: false, gp: true, abroad: false, stays: false }],
    ["not json", { personal: false, gp: false, abroad: false, stays: false }],
    ['{"personal":true,"stays":"yes","other":true}', { personal: true, gp: false, abroad: false, stays: false }],
    ["[true]", { personal: false, gp: false, abroad: false, stays: false }],
  ])("stored ticks %j", (text, ticks) => {
    expect(parseTicks(text)).toEqual(ticks);
  });
});

/** The NI item wired to a save like the hook's: the back end's answer becomes the number. */
function NiHarness({ answer }: { answer: (text: string) => Promise<string> }) {
  const [niNumber, setNi] = useState<string | null>(null);
  const [saveState, setState] = useState<SaveState>("idle");
  const [saveError, setError] = useState("");
  const onSave = async (text: string) => {
    setState("saving");
    setError("");
    try {
      setNi(await answer(text));
      setState("idle");
      return true;
    } catch (e) {
      setError((e as Error).message);
      setState("failed");
      return false;
    }
  };
  return <NiNumberItem niNumber={niNumber} saveState={saveState} saveError={saveError} onSave={onSave} />;
}

describe("National Insurance number item", { timeout: 20_000 }, () => {
  it("a refusal keeps the text with an invalid field; a success shows the number spaced; Change it refills it", async () => {
    let refuse = true;
    const answer = vi.fn(async (text: string) => {
      if (refuse) throw new Error("Enter a National Insurance number in the right format, like QQ 12 34 56 C");
      return text.replace(/\s/g, "").toUpperCase();
    });
    render(<NiHarness answer={answer} />);
    const field = screen.getByLabelText("National Insurance number") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "QQ12" } });
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(screen.getByRole("alert").textContent).toBe("Enter a National Insurance number in the right format, like QQ 12 34 56 C");
    expect(field.value).toBe("QQ12");
    expect(field.getAttribute("aria-invalid")).toBe("true");

    refuse = false;
    fireEvent.change(field, { target: { value: "qq 123456c" } });
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(answer).toHaveBeenLastCalledWith("qq 123456c");
    expect(screen.getByText("QQ 12 34 56 C · saved to your claim, so we can track it after you submit.")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(button("Change it: National Insurance number"));
    expect((screen.getByLabelText("National Insurance number") as HTMLInputElement).value).toBe(spacedNiNumber("QQ123456C"));
  });

  it("is busy while saving: the button says Saving… and a second press sends nothing", async () => {
    let finish: (v: string) => void = () => undefined;
    const answer = vi.fn(() => new Promise<string>((r) => (finish = r)));
    render(<NiHarness answer={answer} />);
    fireEvent.change(screen.getByLabelText("National Insurance number"), { target: { value: "QQ123456C" } });
    fireEvent.click(button("Save to my claim"));
    const busy = button("Saving…");
    expect(busy.getAttribute("aria-disabled")).toBe("true");
    expect((screen.getByLabelText("National Insurance number") as HTMLInputElement).readOnly).toBe(true);
    fireEvent.click(busy);
    expect(answer).toHaveBeenCalledTimes(1);
    await act(async () => finish("QQ123456C"));
    expect(screen.getByText(/^QQ 12 34 56 C · saved/)).toBeTruthy();
  });
});

describe("GP item", { timeout: 20_000 }, () => {
  const practices = [
    { odsCode: "B86901", surgery: "Headingley Lane Surgery", postcode: "LS6 3BN", phone: "0113 496 0101" },
    { odsCode: "B86902", surgery: "Hyde Park Medical Practice", postcode: "LS6 1PL", phone: "0113 496 0102" },
  ];

  it("searches after a pause and from 2 characters; choosing hides the results and the search comes back", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(async () => reply(200, { practices }));
    vi.stubGlobal("fetch", fetch);
    render(<GpItem saved={null} onSave={async () => undefined} />);
    const field = screen.getByLabelText("Surgery name or postcode");
    fireEvent.change(field, { target: { value: "L" } });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.queryByText(/No surgeries found yet/)).toBeNull();

    fireEvent.change(field, { target: { value: "LS" } });
    expect(screen.getByText("No surgeries found yet. Try the first half of your postcode, like LS6.")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(200));
    fireEvent.change(field, { target: { value: "LS6 " } });
    await act(async () => vi.advanceTimersByTime(349));
    expect(fetch).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect((fetch.mock.calls[0] as unknown as [string])[0]).toBe("http://brix.test/api/mobile/pip-additional-information/gp-search?q=LS6");
    await act(async () => undefined);

    fireEvent.click(screen.getByRole("button", { name: /^Hyde Park Medical Practice,\s?LS6 1PL$/ }));
    expect(screen.queryByRole("button", { name: /^Headingley Lane Surgery,\s?LS6 3BN$/ })).toBeNull();
    fireEvent.click(button("Choose another surgery"));
    expect((screen.getByLabelText("Surgery name or postcode") as HTMLInputElement).value).toBe("LS6 ");
    await act(async () => vi.advanceTimersByTime(350));
    await act(async () => undefined);
    expect(screen.getByRole("button", { name: /^Headingley Lane Surgery,\s?LS6 3BN$/ })).toBeTruthy();
  });

  it("drops an answer for a text that has changed since, and clears a search error once the text is too short", async () => {
    vi.useFakeTimers();
    const answers: ((r: Response) => void)[] = [];
    vi.stubGlobal("fetch", vi.fn(() => new Promise<Response>((r) => answers.push(r))));
    render(<GpItem saved={null} onSave={async () => undefined} />);
    const field = screen.getByLabelText("Surgery name or postcode");
    fireEvent.change(field, { target: { value: "Hyde" } });
    await act(async () => vi.advanceTimersByTime(350));
    fireEvent.change(field, { target: { value: "Zz" } });
    await act(async () => answers[0](reply(200, { practices })));
    expect(screen.queryByRole("button", { name: /Hyde Park/ })).toBeNull();
    await act(async () => vi.advanceTimersByTime(350));
    await act(async () => answers[1](reply(503, { error: "Search is resting" })));
    expect(screen.getByRole("alert").textContent).toBe("Search is resting");
    fireEvent.change(field, { target: { value: "Z" } });
    await act(async () => vi.advanceTimersByTime(350));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a refused save keeps the choice and both fields and shows the reason; a success shows the saved line", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("fetch", vi.fn(async () => reply(200, { practices })));
    let fail = true;
    const onSave = vi.fn(async (_c: GpChoice) => {
      if (fail) throw new Error("Enter when you last spoke to them");
    });
    function Wired() {
      const [saved, setSaved] = useState<SavedGp | null>(null);
      return (
        <GpItem
          saved={saved}
          onSave={async (c) => {
            await onSave(c);
            setSaved({ gpName: c.gpName, surgery: "Hyde Park Medical Practice", postcode: "LS6 1PL", phone: "", lastSpokeToThem: c.lastSpokeToThem });
          }}
        />
      );
    }
    render(<Wired />);
    fireEvent.change(screen.getByLabelText("Surgery name or postcode"), { target: { value: "LS6" } });
    await act(async () => vi.advanceTimersByTime(350));
    await act(async () => undefined);
    fireEvent.click(screen.getByRole("button", { name: /^Hyde Park Medical Practice,\s?LS6 1PL$/ }));
    fireEvent.change(screen.getByLabelText("Your GP’s name"), { target: { value: "Dr Ng" } });
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(onSave).toHaveBeenLastCalledWith({ odsCode: "B86902", gpName: "Dr Ng", lastSpokeToThem: "" });
    expect(screen.getByRole("alert").textContent).toBe("Enter when you last spoke to them");
    expect((screen.getByLabelText("Your GP’s name") as HTMLInputElement).value).toBe("Dr Ng");
    expect(button("Save to my claim").getAttribute("aria-disabled")).toBeNull();

    fail = false;
    fireEvent.change(screen.getByLabelText("When did you last speak to them?"), { target: { value: "In May" } });
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(screen.getByText("Dr Ng, Hyde Park Medical Practice, LS6 1PL")).toBeTruthy();
    expect(screen.getByText("Last spoke to them: In May")).toBeTruthy();
  });
});

describe("adjustments item", { timeout: 20_000 }, () => {
  it("asks for yes or no before sending, until one is chosen; counts the description down; sends no hidden description with No", async () => {
    const onSave = vi.fn(async (_a: Adjustments) => undefined);
    render(<AdjustmentsItem saved={null} onSave={onSave} />);
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(screen.getByRole("alert").textContent).toBe("Choose yes or no");
    expect(onSave).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("radio", { name: "Yes" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("radio", { name: "Yes" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("You have 5000 characters remaining")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Tell us about your access needs or adjustments"), { target: { value: "A ground-floor room" } });
    expect(screen.getByText("You have 4981 characters remaining")).toBeTruthy();

    fireEvent.click(screen.getByRole("radio", { name: "No" }));
    expect(screen.queryByLabelText("Tell us about your access needs or adjustments")).toBeNull();
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(onSave).toHaveBeenCalledWith({ needed: false, details: "" });
  });

  it("a choice leaves a refusal's reason in place", async () => {
    const onSave = vi.fn(async () => {
      throw new Error("Adjustments are resting");
    });
    render(<AdjustmentsItem saved={null} onSave={onSave} />);
    fireEvent.click(screen.getByRole("radio", { name: "No" }));
    await act(async () => fireEvent.click(button("Save to my claim")));
    fireEvent.click(screen.getByRole("radio", { name: "Yes" }));
    expect(screen.getByRole("alert").textContent).toBe("Adjustments are resting");
  });

  it("a refused save keeps the answer and the description and shows the reason", async () => {
    const onSave = vi.fn(async () => {
      throw "not an error object";
    });
    render(<AdjustmentsItem saved={null} onSave={onSave} />);
    fireEvent.click(screen.getByRole("radio", { name: "Yes" }));
    fireEvent.change(screen.getByLabelText("Tell us about your access needs or adjustments"), { target: { value: "Step-free access" } });
    await act(async () => fireEvent.click(button("Save to my claim")));
    expect(screen.getByRole("alert").textContent).toBe("We couldn't save that");
    expect((screen.getByLabelText("Tell us about your access needs or adjustments") as HTMLTextAreaElement).value).toBe("Step-free access");
    expect(button("Save to my claim").getAttribute("aria-busy")).toBeNull();
  });

  it("shows the saved answer, and Change it brings it back for editing", () => {
    render(<AdjustmentsItem saved={{ needed: true, details: "Hearing loop" }} onSave={async () => undefined} />);
    expect(screen.getByText("Hearing loop")).toBeTruthy();
    fireEvent.click(button("Change it: Adjustments at an assessment"));
    expect(screen.getByRole("radio", { name: "Yes" }).getAttribute("aria-checked")).toBe("true");
    expect((screen.getByLabelText("Tell us about your access needs or adjustments") as HTMLTextAreaElement).value).toBe("Hearing loop");
  });
});
