// Checks of the screen in front in the window `main`, run inside the page: by the browser tests in
// Chromium and by the full-app tests in the real app's engine, so that both judge a screen alike.
// Each is a self-contained function (the page runs its source): it takes nothing and gives what is
// wrong, one line each, or nothing.

/** What is wrong with the screen in front at the text size it has now; empty when it is whole. */
export function wholeness() {
  const problems = [];
  const section = document.querySelector('section[data-route]:not([aria-hidden="true"])');
  const name = (el) => {
    const part = el.dataset?.part ?? el.dataset?.testid;
    const text = (el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 32);
    return `${el.tagName.toLowerCase()}${part ? `[${part}]` : ""} “${text}”`;
  };
  const hidden = (el) => {
    for (let n = el; n && n !== section; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.display === "none" || s.visibility === "hidden" || s.clip === "rect(0px, 0px, 0px, 0px)") return true;
      // Icons, drawings, and the pages of the tour not in view.
      if (n.hasAttribute("data-symbol") || n.hasAttribute("inert") || n.closest("svg")) return true;
    }
    return false;
  };
  // Whether a point is in the window and inside every region that scrolls `el`.
  const inView = (el, x, y) => {
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
    for (let n = el.parentElement; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const c = n.getBoundingClientRect();
      if (x < c.left || x > c.right || y < c.top || y > c.bottom) return false;
    }
    return true;
  };
  const page = document.scrollingElement;
  if (page.scrollWidth > page.clientWidth + 1) problems.push(`the window scrolls sideways (${page.scrollWidth} > ${page.clientWidth})`);
  for (const el of Array.from(section.querySelectorAll("*"))) {
    const s = getComputedStyle(el);
    const pages = s.scrollSnapType.startsWith("x");
    if (/(auto|scroll)/.test(s.overflowX) && !pages && el.scrollWidth > el.clientWidth + 1) problems.push(`${name(el)} scrolls sideways`);
    if (s.textOverflow === "ellipsis" && el.scrollWidth > el.clientWidth + 1 && !hidden(el)) problems.push(`${name(el)} is cut short`);
    if (s.webkitLineClamp !== "none" && el.scrollHeight > el.clientHeight + 1 && !hidden(el)) problems.push(`${name(el)} is cut off after ${s.webkitLineClamp} lines`);
  }
  const walker = document.createTreeWalker(section, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const owner = node.parentElement;
    if (!(node.textContent ?? "").trim() || hidden(owner)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of Array.from(range.getClientRects())) {
      if (r.width < 1 || r.height < 1) continue;
      let problem = r.left < -0.5 || r.right > innerWidth + 0.5 ? "lies beyond the window" : "";
      // Boxes beyond a region that scrolls the text, across or down, show it only where the region does.
      let scrolledX = false;
      let scrolledY = false;
      for (let n = owner; n && !problem && n !== section.parentElement; n = n.parentElement) {
        const s = getComputedStyle(n);
        const box = n.getBoundingClientRect();
        const inner = { left: box.left + n.clientLeft, top: box.top + n.clientTop, right: box.left + n.clientLeft + n.clientWidth, bottom: box.top + n.clientTop + n.clientHeight };
        // Cut off by a box that clips it and cannot be scrolled to it (the pager pages sideways, and
        // scrolling regions scroll down).
        const pagesX = s.scrollSnapType.startsWith("x");
        const scrollsY = /(auto|scroll)/.test(s.overflowY);
        const clipsX = !scrolledX && s.overflowX !== "visible" && !pagesX;
        const clipsY = !scrolledY && s.overflowY !== "visible" && !scrollsY;
        if ((clipsX && (r.left < inner.left - 0.5 || r.right > inner.right + 0.5)) || (clipsY && (r.top < inner.top - 0.5 || r.bottom > inner.bottom + 0.5)))
          problem = `is cut off by ${name(n)}`;
        scrolledX ||= pagesX;
        scrolledY ||= scrollsY;
        // Spills out of the box it is drawn on: a block with a background or a border of its own.
        const drawn = s.display !== "inline" && (s.borderTopWidth !== "0px" || s.borderBottomWidth !== "0px" || !/rgba\(0, 0, 0, 0\)|transparent/.test(s.backgroundColor));
        if (!problem && drawn && !scrolledX && !scrolledY && n !== section && (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1))
          problem = `spills out of ${name(n)}`;
      }
      // Nothing is drawn over it, where it is in view: the element at its middle is its own.
      const [x, y] = [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
      if (!problem && inView(owner, x, y)) {
        const hit = document.elementFromPoint(x, y);
        if (hit && !owner.contains(hit) && !hit.contains(owner)) problem = `is covered by ${name(hit)}`;
      }
      if (problem) {
        problems.push(`“${(node.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40)}” ${problem}`);
        break;
      }
    }
  }
  return [...new Set(problems)];
}

/** Text on the screen that keeps its size when the root's text size changes: it would not follow the desktop's. */
export function fixedText() {
  const section = document.querySelector('section[data-route]:not([aria-hidden="true"])');
  const owners = new Set();
  const walker = document.createTreeWalker(section, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const owner = node.parentElement;
    if ((node.textContent ?? "").trim() && !owner.closest("svg, [data-symbol]")) owners.add(owner);
  }
  const sizes = () => new Map(Array.from(owners, (el) => [el, parseFloat(getComputedStyle(el).fontSize)]));
  const root = document.documentElement;
  const before = root.style.fontSize;
  root.style.fontSize = "16px";
  const small = sizes();
  root.style.fontSize = "32px";
  const large = sizes();
  root.style.fontSize = before;
  const stuck = [];
  for (const [el, size] of small) {
    if (Math.abs(large.get(el) / size - 2) > 0.05) stuck.push(`“${(el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40)}” stays at ${size}px`);
  }
  return stuck;
}

