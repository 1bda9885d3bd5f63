// The call step's four preparation items: National Insurance number, GP, adjustments and evidence.
import { useEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import type { EvidenceEntry } from "../engine/types";
import { brand } from "../foundation/brand";
import { SymbolView } from "../foundation/symbol";
import { Pressable, rem, Spinner } from "../foundation/ui";
import {
  failureText,
  SAVE_FAILED,
  searchGpPractices,
  spacedNiNumber,
  type Adjustments,
  type GpChoice,
  type GpPractice,
  type SavedGp,
  type SaveState,
} from "./claim-details";
import { navy } from "./navy";

export const ADJUSTMENT_EXAMPLES = [
  "you have difficulty hearing",
  "you do not have equipment at home for a video call",
  "you cannot use stairs",
  "you have difficulty travelling or using public transport",
  "you need an accessible toilet",
];

export const ADJUSTMENT_DETAILS_MAX = 5000;
export const GP_SEARCH_PAUSE_MS = 350;

export const itemStyles = {
  link: { fontSize: rem(14), fontWeight: 600, color: brand.gold, textDecoration: "underline", marginTop: 4 },
  input: {
    marginTop: 8,
    minHeight: 52,
    padding: "0 14px",
    borderRadius: 12,
    background: brand.white,
    fontSize: rem(20),
    letterSpacing: 1,
    color: brand.navy,
    border: "2px solid transparent",
    width: "100%",
    fontFamily: "inherit",
  },
  invalid: { border: "2px solid #F2B8C0" },
  field: { fontSize: rem(17), letterSpacing: 0 },
  multiline: { minHeight: 96, paddingTop: 12, paddingBottom: 12, resize: "vertical" },
  label: { marginTop: 12, fontSize: rem(14), fontWeight: 600, color: brand.white, display: "block" },
  // Nothing clips the list, so a result's focus ring shows whole.
  results: { marginTop: 8, borderRadius: 12, background: "#0F2050", display: "flex", flexDirection: "column" },
  result: { padding: "10px 14px", borderTop: "1px solid #27355C", flexDirection: "column", alignItems: "flex-start", textAlign: "left" },
  resultName: { fontSize: rem(15), fontWeight: 600, color: brand.white },
  chosen: { marginTop: 8, padding: 14, borderRadius: 12, background: "#0F2050", display: "flex", flexDirection: "column", gap: 2 },
  choices: { display: "flex", flexDirection: "row", gap: 10, marginTop: 10 },
  choice: { flex: 1, minHeight: 48, borderRadius: 12, borderWidth: 1.5, borderStyle: "solid", borderColor: brand.rule, alignItems: "center", justifyContent: "center" },
  choiceOn: { background: brand.gold, borderColor: brand.gold },
  choiceLabel: { fontSize: rem(17), fontWeight: 600, color: brand.white },
  tight: { marginTop: 8, minHeight: 44 },
  file: { display: "flex", flexDirection: "row", alignItems: "center", gap: 10, paddingTop: 8 },
  fileName: { fontSize: rem(15), fontWeight: 600, color: brand.white },
  none: { flexDirection: "row", alignItems: "center", gap: 14, paddingTop: 10, textAlign: "left" },
} satisfies Record<string, CSSProperties>;

// Text that is read out but takes no room on screen.
const visuallyHidden: CSSProperties = { fontSize: rem(0) };

const pressedStyle = (pressed: boolean): CSSProperties => (pressed ? navy.pressed : {});

/** The size of a file as the list shows it: whole KB under 1 MB (at least 1), else MB with one decimal. */
export function fileSizeText(bytes: number): string {
  if (bytes < 1048576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function ItemBox({ on }: { on: boolean }) {
  return (
    <span data-part="item-box" data-on={on} style={{ ...navy.box, ...(on ? navy.boxOn : null) }}>
      {on ? <SymbolView name="check" size={15} color={brand.navy} /> : null}
    </span>
  );
}

/** A button's visible words, completed for assistive technology by what it is for: "Change it: GP details". */
const namedFor = (label: string, what?: string) => (what ? `${label}: ${what}` : undefined);

/** A text button; `what` it changes, when given, completes its name for assistive technology. */
function ChangeLink({ onPress, label = "Change it", what }: { onPress: () => void; label?: string; what?: string }) {
  return (
    <Pressable
      aria-label={namedFor(label, what)}
      data-part={what ? "change-it" : undefined}
      onPress={onPress}
      style={({ pressed }) => ({ alignSelf: "flex-start", padding: 0, ...pressedStyle(pressed) })}
    >
      <span style={itemStyles.link}>{label}</span>
    </Pressable>
  );
}

function SaveButton({ saving, what, onPress }: { saving: boolean; what: string; onPress: () => void }) {
  const label = saving ? "Saving…" : "Save to my claim";
  return (
    <Pressable
      aria-label={namedFor(label, what)}
      onPress={onPress}
      disabled={saving}
      busy={saving}
      style={({ pressed }) => ({ ...navy.outlineButton, ...itemStyles.tight, flexDirection: "row", gap: 10, ...(saving ? navy.busy : pressedStyle(pressed)) })}
    >
      {saving ? <Spinner color={brand.white} /> : null}
      <span style={navy.outlineLabel}>{label}</span>
    </Pressable>
  );
}

/** The item's failure line, when there is one, above its save button. */
function SaveWithError({ error, saving, what, onSave }: { error: string | null; saving: boolean; what: string; onSave: () => void }) {
  return (
    <>
      {error ? (
        <p role="alert" style={navy.error}>
          {error}
        </p>
      ) : null}
      <SaveButton saving={saving} what={what} onPress={onSave} />
    </>
  );
}

/** Where focus goes once the item has drawn: to the first field of the view "Change it" opened, or back to "Change it". */
type FocusMove = "opened" | "saved" | null;

/**
 * Moves focus within an item after the claimant opened or closed its editing view, once the view
 * has drawn: "Change it" takes focus to the field it opened (marked `data-opens`), and a save that
 * closes the view brings focus back to "Change it" in its place. Focus the claimant has meanwhile
 * put elsewhere on the screen stays there.
 */
function useItemFocus(): { row: RefObject<HTMLDivElement | null>; moveFocus: (move: FocusMove) => void } {
  const row = useRef<HTMLDivElement>(null);
  const pending = useRef<FocusMove>(null);
  useEffect(() => {
    const area = row.current;
    if (!pending.current || !area) return;
    const target = area.querySelector<HTMLElement>(pending.current === "opened" ? "[data-opens]" : '[data-part="change-it"]');
    if (!target) return;
    pending.current = null;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected && !area.contains(active)) return;
    target.focus();
  });
  return { row, moveFocus: (move) => (pending.current = move) };
}

function ItemRow({ on, border, part, rowRef, children }: { on: boolean; border: boolean; part: string; rowRef?: RefObject<HTMLDivElement | null>; children: React.ReactNode }) {
  return (
    <div ref={rowRef} data-item={part} style={{ ...navy.item, ...(border ? navy.itemBorder : null) }}>
      <ItemBox on={on} />
      <div style={navy.itemText}>{children}</div>
    </div>
  );
}

function ItemName({ on, children }: { on: boolean; children: React.ReactNode }) {
  return <h4 style={{ ...navy.itemName, ...(on ? navy.itemNameOn : null) }}>{children}</h4>;
}

// ---------------------------------------------------------------------------------------------------------

export interface NiNumberItemProps {
  niNumber: string | null;
  saveState: SaveState;
  saveError: string;
  onSave: (text: string) => Promise<boolean>;
}

export function NiNumberItem({ niNumber, saveState, saveError, onSave }: NiNumberItemProps) {
  const [text, setText] = useState("");
  const [editing, setEditing] = useState(false);
  const saved = Boolean(niNumber);
  const savedView = saved && !editing;
  const saving = saveState === "saving";
  const failed = saveState === "failed";
  const { row, moveFocus } = useItemFocus();
  const save = async () => {
    if (!(await onSave(text))) return;
    setEditing(false);
    moveFocus("saved");
  };
  return (
    <ItemRow on={saved} border={false} part="ni-number" rowRef={row}>
      <ItemName on={savedView}>National Insurance number</ItemName>
      {savedView ? (
        <>
          <p style={navy.itemHint}>{spacedNiNumber(niNumber!)} · saved to your claim, so we can track it after you submit.</p>
          <ChangeLink
            what="National Insurance number"
            onPress={() => {
              setText(spacedNiNumber(niNumber!));
              setEditing(true);
              moveFocus("opened");
            }}
          />
        </>
      ) : (
        <>
          <p style={navy.itemHint}>
            On a payslip, P60 or any letter from HMRC. We keep it with your claim so that, once your form is submitted, Quillory can track your application with the DWP.
          </p>
          <input
            className="q-input"
            data-opens=""
            aria-label="National Insurance number"
            aria-invalid={failed || undefined}
            placeholder="QQ 12 34 56 C"
            autoCapitalize="characters"
            autoCorrect="off"
            spellCheck={false}
            readOnly={saving}
            value={text}
            onChange={(e) => setText(e.target.value)}
            style={{ ...itemStyles.input, ...(failed ? itemStyles.invalid : null) }}
          />
          <SaveWithError error={failed ? saveError : null} saving={saving} what="National Insurance number" onSave={() => void save()} />
        </>
      )}
    </ItemRow>
  );
}

// ---------------------------------------------------------------------------------------------------------

/**
 * Practices matching the text, searched after a pause of 350 ms in typing and only for 2 characters or
 * more; answers for a text that has since changed are dropped.
 */
export function useGpSearch(text: string): { practices: GpPractice[]; searchError: string } {
  const [practices, setPractices] = useState<GpPractice[]>([]);
  const [searchError, setSearchError] = useState("");
  const generation = useRef(0);
  useEffect(() => {
    const mine = ++generation.current;
    const timer = setTimeout(() => {
      const q = text.trim();
      if (q.length < 2) {
        setPractices([]);
        // An error of an earlier search says nothing about a text too short to search.
        setSearchError("");
        return;
      }
      searchGpPractices(q).then(
        (found) => {
          if (generation.current !== mine) return;
          setPractices(found);
          setSearchError("");
        },
        (err: unknown) => {
          if (generation.current !== mine) return;
          setSearchError(failureText(err, String(err)));
        },
      );
    }, GP_SEARCH_PAUSE_MS);
    return () => {
      clearTimeout(timer);
      generation.current++;
    };
  }, [text]);
  return { practices, searchError };
}

/** The saved GP in one line: "{gpName}, {surgery}, {postcode} · {phone}", leaving out what is empty. */
export function savedGpLine(gp: SavedGp): string {
  return `${gp.gpName ? `${gp.gpName}, ` : ""}${gp.surgery}, ${gp.postcode}${gp.phone ? ` · ${gp.phone}` : ""}`;
}

interface GpFieldProps {
  /** The visible label; `name` is what a screen reader announces for the field. */
  label: string;
  name: string;
  maxLength: number;
  placeholder: string;
  busy: boolean;
  value: string;
  onChange: (text: string) => void;
}

/** One line of text about the chosen surgery, read-only while it saves. */
function GpField({ label, name, maxLength, placeholder, busy, value, onChange }: GpFieldProps) {
  return (
    <label style={itemStyles.label}>
      {label}
      <input
        className="q-input"
        aria-label={name}
        maxLength={maxLength}
        placeholder={placeholder}
        readOnly={busy}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        style={{ ...itemStyles.input, ...itemStyles.field }}
      />
    </label>
  );
}

export function GpItem({ saved, onSave }: { saved: SavedGp | null; onSave: (choice: GpChoice) => Promise<void> }) {
  const [editing, setEditing] = useState(false);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<GpPractice | null>(null);
  const [gpName, setGpName] = useState("");
  const [lastSpoke, setLastSpoke] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const { practices, searchError } = useGpSearch(chosen ? "" : search);
  const savedView = saved !== null && !editing;
  const { row, moveFocus } = useItemFocus();

  const save = async () => {
    if (!chosen) return;
    setBusy(true);
    setError("");
    try {
      await onSave({ odsCode: chosen.odsCode, gpName, lastSpokeToThem: lastSpoke });
      setEditing(false);
      setChosen(null);
      setSearch("");
      moveFocus("saved");
    } catch (err) {
      setError(failureText(err, SAVE_FAILED));
    } finally {
      setBusy(false);
    }
  };

  let body: React.ReactNode;
  if (savedView) {
    body = (
      <>
        <p style={navy.itemHint}>{savedGpLine(saved!)}</p>
        <p style={navy.itemHint}>Last spoke to them: {saved!.lastSpokeToThem}</p>
        <ChangeLink
          what="GP details"
          onPress={() => {
            setChosen(null);
            setSearch("");
            setGpName(saved!.gpName);
            setLastSpoke(saved!.lastSpokeToThem);
            setEditing(true);
            moveFocus("opened");
          }}
        />
      </>
    );
  } else if (chosen) {
    body = (
      <>
        <div data-part="chosen" style={itemStyles.chosen}>
          <span style={itemStyles.resultName}>{chosen.surgery}</span>
          <span style={navy.itemHint}>{chosen.postcode}</span>
          <ChangeLink label="Choose another surgery" onPress={() => setChosen(null)} />
        </div>
        <GpField
          label="Your GP’s name (optional)"
          name="Your GP’s name"
          maxLength={56}
          placeholder="Dr Amara Okafor"
          busy={busy}
          value={gpName}
          onChange={setGpName}
        />
        <p style={navy.itemHint}>Leave it blank if you see whoever is free.</p>
        <GpField
          label="When did you last speak to them?"
          name="When did you last speak to them?"
          maxLength={50}
          placeholder="About a month ago"
          busy={busy}
          value={lastSpoke}
          onChange={setLastSpoke}
        />
        <SaveWithError error={error} saving={busy} what="GP details" onSave={() => void save()} />
      </>
    );
  } else {
    body = (
      <>
        <p style={navy.itemHint}>Find your surgery: type its name or your postcode. Marlo puts it on your form.</p>
        <input
          className="q-input"
          data-opens=""
          aria-label="Surgery name or postcode"
          placeholder="Surgery name or postcode"
          autoCorrect="off"
          spellCheck={false}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          style={{ ...itemStyles.input, ...itemStyles.field }}
        />
        {searchError ? (
          <p role="alert" style={navy.error}>
            {searchError}
          </p>
        ) : null}
        {practices.length > 0 ? (
          <div data-part="results" style={itemStyles.results}>
            {practices.map((p, i) => (
              <Pressable
                key={p.odsCode}
                onPress={() => setChosen(p)}
                style={({ pressed }) => ({ ...itemStyles.result, ...(i === 0 ? { borderTop: 0 } : null), ...pressedStyle(pressed) })}
              >
                {/* The name read out is "{surgery}, {postcode}"; the comma is for the ear only. */}
                <span style={itemStyles.resultName}>
                  {p.surgery}
                  <span style={visuallyHidden}>, </span>
                </span>
                <span style={navy.itemHint}>{p.postcode}</span>
              </Pressable>
            ))}
          </div>
        ) : search.trim().length >= 2 && !searchError ? (
          <p style={navy.itemHint}>No surgeries found yet. Try the first half of your postcode, like LS6.</p>
        ) : null}
      </>
    );
  }
  return (
    <ItemRow on={saved !== null} border part="gp" rowRef={row}>
      <ItemName on={savedView}>GP details</ItemName>
      {body}
    </ItemRow>
  );
}

// ---------------------------------------------------------------------------------------------------------

const CHOOSE_YES_OR_NO = "Choose yes or no";
const CHOICES = [
  ["Yes", true],
  ["No", false],
] as const;

export function AdjustmentsItem({ saved, onSave }: { saved: Adjustments | null; onSave: (a: Adjustments) => Promise<void> }) {
  const [editing, setEditing] = useState(false);
  const [answer, setAnswer] = useState<boolean | null>(null);
  const [details, setDetails] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const savedView = saved !== null && !editing;
  const { row, moveFocus } = useItemFocus();

  const choose = (value: boolean) => {
    setAnswer(value);
    setError((shown) => (shown === CHOOSE_YES_OR_NO ? "" : shown));
  };

  const save = async () => {
    if (answer === null) {
      setError(CHOOSE_YES_OR_NO);
      return;
    }
    setBusy(true);
    setError("");
    try {
      // With "No" the description is hidden: it is neither sent nor kept with the claim.
      await onSave({ needed: answer, details: answer ? details : "" });
      setEditing(false);
      moveFocus("saved");
    } catch (err) {
      setError(failureText(err, SAVE_FAILED));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ItemRow on={saved !== null} border part="adjustments" rowRef={row}>
      <ItemName on={savedView}>Adjustments at an assessment</ItemName>
      {savedView ? (
        <>
          <p style={navy.itemHint}>{saved!.needed ? saved!.details : "None needed"}</p>
          <ChangeLink
            what="Adjustments at an assessment"
            onPress={() => {
              setAnswer(saved!.needed);
              setDetails(saved!.details);
              setEditing(true);
              moveFocus("opened");
            }}
          />
        </>
      ) : (
        <>
          <p style={navy.itemHint}>
            The DWP may invite you to a phone, video or face-to-face assessment if they need more information from you. They can make adjustments to help you access it.
          </p>
          <p style={navy.itemHint}>For example, tell them if:</p>
          {ADJUSTMENT_EXAMPLES.map((e) => (
            <p key={e} style={navy.itemHint}>
              •{"  "}
              {e}
            </p>
          ))}
          <p id="adjustments-question" style={itemStyles.label}>
            Do you need any adjustments?
          </p>
          <div
            role="radiogroup"
            aria-labelledby="adjustments-question"
            style={itemStyles.choices}
            onKeyDown={(e) => {
              // One Tab stop: the arrow keys move the choice, as in any radio group.
              const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
              if (step === undefined || busy) return;
              e.preventDefault();
              const radios = Array.from(e.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]'));
              const next = (radios.indexOf(document.activeElement as HTMLElement) + step + CHOICES.length) % CHOICES.length;
              choose(CHOICES[next][1]);
              radios[next].focus();
            }}
          >
            {CHOICES.map(([label, value], i) => {
              const on = answer === value;
              const stop = answer === null ? i === 0 : on;
              return (
                <Pressable
                  key={label}
                  role="radio"
                  aria-checked={on}
                  data-opens={stop ? "" : undefined}
                  tabIndex={stop ? 0 : -1}
                  disabled={busy}
                  onPress={() => choose(value)}
                  style={({ pressed }) => ({ ...itemStyles.choice, ...(on ? itemStyles.choiceOn : null), ...pressedStyle(pressed) })}
                >
                  <span style={{ ...itemStyles.choiceLabel, ...(on ? { color: brand.navy } : null) }}>{label}</span>
                </Pressable>
              );
            })}
          </div>
          {answer === true ? (
            <>
              <label style={itemStyles.label}>
                Tell us about your access needs or adjustments
                <textarea
                  className="q-input"
                  aria-label="Tell us about your access needs or adjustments"
                  maxLength={ADJUSTMENT_DETAILS_MAX}
                  readOnly={busy}
                  value={details}
                  onChange={(e) => setDetails(e.target.value)}
                  style={{ ...itemStyles.input, ...itemStyles.field, ...itemStyles.multiline }}
                />
              </label>
              <p style={navy.itemHint}>You have {ADJUSTMENT_DETAILS_MAX - details.length} characters remaining</p>
            </>
          ) : null}
          <SaveWithError error={error} saving={busy} what="Adjustments at an assessment" onSave={() => void save()} />
        </>
      )}
    </ItemRow>
  );
}

// ---------------------------------------------------------------------------------------------------------

export interface EvidenceItemProps {
  files: EvidenceEntry[];
  noEvidence: boolean;
  error: string;
  onAdd: () => void;
  onRemove: (file: EvidenceEntry) => void;
  onToggleNoEvidence: () => void;
}

export function EvidenceItem({ files, noEvidence, error, onAdd, onRemove, onToggleNoEvidence }: EvidenceItemProps) {
  const ready = files.length > 0 || noEvidence;
  // Once a removed file has left the list, focus goes to the file after it, or the add button.
  const lead = useRef<HTMLParagraphElement>(null);
  const removing = useRef<{ uri: string; at: number } | null>(null);
  useEffect(() => {
    const gone = removing.current;
    if (!gone || files.some((f) => f.uri === gone.uri)) return;
    removing.current = null;
    const buttons = lead.current!.parentElement!.querySelectorAll<HTMLElement>('[data-part="file"] button, [data-part="add-file"]');
    buttons[Math.min(gone.at, buttons.length - 1)].focus();
  }, [files]);
  return (
    <ItemRow on={ready} border part="evidence">
      <ItemName on={ready}>Supporting evidence</ItemName>
      <p ref={lead} style={navy.itemHint}>GP letters, physio notes, a statement from someone who knows you. They stay on this phone, and Marlo adds them to your form.</p>
      {files.map((f, i) => (
        <div key={f.uri} data-part="file" style={itemStyles.file}>
          <SymbolView name="description" size={18} color={brand.white} />
          <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
            <span style={itemStyles.fileName}>{f.name}</span>
            <span style={navy.itemHint}>{fileSizeText(f.size)}</span>
          </div>
          <Pressable
            aria-label={`Remove ${f.name}`}
            onPress={() => {
              removing.current = { uri: f.uri, at: i };
              onRemove(f);
            }}
            style={({ pressed }) => ({ padding: 8, margin: -8, ...pressedStyle(pressed) })}
          >
            <SymbolView name="cancel" size={20} color={brand.rule} />
          </Pressable>
        </div>
      ))}
      <Pressable data-part="add-file" onPress={onAdd} style={({ pressed }) => ({ ...navy.outlineButton, ...itemStyles.tight, ...pressedStyle(pressed) })}>
        <span style={navy.outlineLabel}>{files.length > 0 ? "Add another file" : "Add a file"}</span>
      </Pressable>
      <p style={navy.itemHint}>PDF, Word, JPEG or PNG, each under 5 MB.</p>
      {files.length === 0 ? (
        <Pressable role="checkbox" aria-checked={noEvidence} onPress={onToggleNoEvidence} style={({ pressed }) => ({ ...itemStyles.none, ...pressedStyle(pressed) })}>
          <ItemBox on={noEvidence} />
          <span style={navy.itemName}>I have no evidence to add</span>
        </Pressable>
      ) : null}
      {error ? <p style={{ ...navy.error, whiteSpace: "pre-line" }}>{error}</p> : null}
    </ItemRow>
  );
}
