// The onboarding tour: eight pages, each a drawing of a screen with a title and a short text, in a
// pager that moves one whole page at a time. Finishing or skipping marks the tour as seen on this
// device and goes home.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { brand } from "../foundation/brand";
import { useRouter } from "../foundation/navigation";
import { markTourSeen } from "../foundation/storage";
import { Pressable, rem, VISUALLY_HIDDEN } from "../foundation/ui";
import { TOUR_PAGES, type TourPage } from "./tour-pages";
import { TourSketch } from "./TourSketch";

/** What a screen reader hears when a page comes into view. */
export function pageAnnouncement(index: number): string {
  const page = TOUR_PAGES[index];
  return `Page ${index + 1} of ${TOUR_PAGES.length}. ${page.title}. ${page.text}`;
}

/** Whether the system asks for reduced motion, as it asks now. */
function reducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** The page a pager offset comes to rest on. */
export function pageAtOffset(offset: number, width: number, count: number): number {
  if (width <= 0) return 0;
  return Math.min(count - 1, Math.max(0, Math.round(offset / width)));
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const follow = () => setWidth(window.innerWidth);
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, []);
  return width;
}

export interface TourSlideProps {
  page: TourPage;
  number: number;
  /** Whether this is the page in view; the others are out of the accessibility tree and of Tab's way. */
  shown: boolean;
}

export function TourSlide({ page, number, shown }: TourSlideProps) {
  return (
    <section
      aria-roledescription="slide"
      aria-label={`${number} of ${TOUR_PAGES.length}`}
      aria-hidden={shown ? undefined : true}
      inert={!shown}
      data-page={page.key}
      style={{
        // As wide as the pager, that is the window, in the layout itself: a window made wider never
        // meets slides still as narrow as before, which would move the pager to another page.
        width: "100%",
        flex: "none",
        height: "100%",
        // Under large text in a small window the page's text may be taller than the pager: it scrolls.
        overflowY: "auto",
        boxSizing: "border-box",
        padding: "0 26px",
        display: "flex",
        flexDirection: "column",
        scrollSnapAlign: "start",
        scrollSnapStop: "always",
      }}
    >
      <div aria-hidden style={{ flex: 1, minHeight: 0, width: "100%", marginBottom: 12 }}>
        <TourSketch page={page.key} />
      </div>
      <p style={{ margin: "0 0 8px", fontSize: rem(13), letterSpacing: 1.5, fontWeight: 700, color: brand.gold }}>
        {number} OF {TOUR_PAGES.length}
      </p>
      {/* The page in view is the screen: its title is the screen's top heading. */}
      <h1 style={{ margin: "0 0 10px", fontSize: rem(28), lineHeight: rem(33), fontWeight: 600, color: brand.white }}>{page.title}</h1>
      <p style={{ margin: 0, fontSize: rem(17), lineHeight: rem(25), color: brand.rule, minHeight: 100 }}>{page.text}</p>
    </section>
  );
}

export default function TourScreen() {
  const router = useRouter();
  const width = useWindowWidth();
  const [index, setIndex] = useState(0);
  // Each page that comes into view after the first is announced; the region is there, empty, from the start.
  const [announced, setAnnounced] = useState("");
  const firstShown = useRef(true);
  useEffect(() => {
    if (firstShown.current) {
      firstShown.current = false;
      return;
    }
    setAnnounced(pageAnnouncement(index));
  }, [index]);
  const pager = useRef<HTMLDivElement>(null);
  const count = TOUR_PAGES.length;
  const last = index === count - 1;

  const finish = useCallback(() => {
    markTourSeen().catch(() => undefined);
    router.replace("/");
  }, [router]);

  const scrollTo = useCallback((page: number, smooth: boolean) => {
    const el = pager.current;
    if (!el) return;
    const left = page * el.clientWidth;
    if (typeof el.scrollTo === "function") el.scrollTo({ left, behavior: smooth ? "smooth" : "auto" });
    else el.scrollLeft = left;
  }, []);

  // After a resize the slides take the new width; keep the current page in view.
  const indexRef = useRef(index);
  indexRef.current = index;
  useLayoutEffect(() => {
    scrollTo(indexRef.current, false);
  }, [width, scrollTo]);

  // The glide that Next started, while it is on its way: its page, and when it is given up on.
  const glide = useRef<{ page: number; until: number } | null>(null);

  // When a scroll comes to rest, the page in view becomes the current page. Where the engine has no
  // scroll-end event a rest is a pause in scrolling, and a glide may pause on its way: until it reaches
  // its page (or the claimant takes the pager, or a second has passed) a pause is not a rest, so the
  // page does not flick back and forth, nor is it announced twice.
  useEffect(() => {
    const el = pager.current;
    if (!el) return undefined;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const rest = () => {
      clearTimeout(settle);
      const at = pageAtOffset(el.scrollLeft, el.clientWidth, count);
      const going = glide.current;
      if (going && at !== going.page && Date.now() < going.until) {
        settle = setTimeout(rest, going.until - Date.now());
        return;
      }
      glide.current = null;
      setIndex(at);
    };
    const onScroll = () => {
      clearTimeout(settle);
      settle = setTimeout(rest, 120);
    };
    const takeOver = () => {
      glide.current = null;
    };
    const supportsScrollEnd = "onscrollend" in window;
    if (supportsScrollEnd) el.addEventListener("scrollend", rest);
    else el.addEventListener("scroll", onScroll, { passive: true });
    el.addEventListener("pointerdown", takeOver);
    el.addEventListener("wheel", takeOver, { passive: true });
    el.addEventListener("keydown", takeOver);
    return () => {
      clearTimeout(settle);
      el.removeEventListener("scrollend", rest);
      el.removeEventListener("scroll", onScroll);
      el.removeEventListener("pointerdown", takeOver);
      el.removeEventListener("wheel", takeOver);
      el.removeEventListener("keydown", takeOver);
    };
  }, [count]);

  const next = () => {
    if (last) {
      finish();
      return;
    }
    setIndex(index + 1);
    // The pager glides to the next page, unless the system asks for reduced motion.
    const smooth = !reducedMotion();
    glide.current = smooth ? { page: index + 1, until: Date.now() + 1000 } : null;
    scrollTo(index + 1, smooth);
  };

  return (
    <div
      style={{
        flex: 1,
        minHeight: 0,
        background: brand.navy,
        display: "flex",
        flexDirection: "column",
        paddingTop: "calc(env(safe-area-inset-top) + 12px)",
        paddingBottom: "calc(env(safe-area-inset-bottom) + 20px)",
      }}
    >
      {/* Room at the window's edge for the Skip button's focus ring. */}
      <div style={{ display: "flex", justifyContent: "flex-end", paddingRight: 8 }}>
        <Pressable
          onPress={finish}
          style={({ pressed }) => ({ padding: "8px 26px", opacity: pressed ? 0.75 : 1 })}
        >
          <span style={{ fontSize: rem(16), fontWeight: 600, color: brand.rule }}>Skip</span>
        </Pressable>
      </div>
      <div
        ref={pager}
        data-part="pager"
        role="region"
        aria-label="Tour pages"
        tabIndex={0}
        className="q-tour-pager"
        style={{
          flex: 1,
          minHeight: 0,
          display: "flex",
          overflowX: "auto",
          overflowY: "hidden",
          scrollSnapType: "x mandatory",
          overscrollBehaviorX: "none",
          scrollbarWidth: "none",
        }}
      >
        {TOUR_PAGES.map((page, i) => (
          <TourSlide key={page.key} page={page} number={i + 1} shown={i === index} />
        ))}
      </div>
      <p role="status" style={VISUALLY_HIDDEN}>
        {announced}
      </p>
      <div style={{ padding: "0 26px", display: "flex", flexDirection: "column", gap: 18 }}>
        <div
          role="img"
          aria-label={`Page ${index + 1} of ${count}`}
          style={{ display: "flex", gap: 8, justifyContent: "center", paddingTop: 18 }}
        >
          {TOUR_PAGES.map((page, i) => (
            <span
              key={page.key}
              data-current={i === index || undefined}
              style={{
                width: i === index ? 22 : 8,
                height: 8,
                borderRadius: 4,
                background: i === index ? brand.gold : "#3A4A75",
              }}
            />
          ))}
        </div>
        <Pressable
          className="q-gold"
          onPress={next}
          style={({ pressed }) => ({
            minHeight: 54,
            borderRadius: 12,
            background: brand.gold,
            alignItems: "center",
            justifyContent: "center",
            opacity: pressed ? 0.75 : 1,
          })}
        >
          <span style={{ fontSize: rem(17), fontWeight: 700, color: brand.navy }}>{last ? "Let’s go" : "Next"}</span>
        </Pressable>
      </div>
    </div>
  );
}
