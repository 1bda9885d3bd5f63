import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TOUR_PAGES } from "../../home/tour-pages";
import { TOUR_SCENES } from "../../home/tour-scenes";
import { focusAnchors, G, project, rays, TourSketch } from "../../home/TourSketch";

const close = (a: readonly number[], b: readonly number[]) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i], 6));

describe("tour drawing geometry", () => {
  it("projects the screen's axes 30 degrees down and straight down, shortened", () => {
    close(project([0, 0]), [140, 24]);
    close(project([100, 0]), [204.084, 61]);
    close(project([0, 100]), [140, 98]);
  });

  it("starts leader lines at the corners, or at the side midpoints of the round marlo focus", () => {
    expect(focusAnchors(TOUR_SCENES.home.focus)).toEqual([
      [22, 194],
      [158, 194],
      [158, 224],
      [22, 224],
    ]);
    expect(focusAnchors(TOUR_SCENES.marlo.focus)).toEqual([
      [90, 116],
      [124, 150],
      [90, 184],
      [56, 150],
    ]);
  });

  it("draws the rays from the raised top-left corner, the last straight up", () => {
    const origin = project([22, 194]).map((v, i) => v + G[i]);
    const [, , up] = rays(TOUR_SCENES.home.focus);
    close(up[0], [origin[0], origin[1] - 6]);
    close(up[1], [origin[0], origin[1] - 13]);
  });
});

describe("TourSketch", () => {
  it.each(TOUR_PAGES.map((p) => p.key))("%s has its own ids and the right parts", (key) => {
    const { container } = render(<TourSketch page={key} />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 320 420");
    for (const part of ["dots", "fade", "screen", "focus"]) expect(svg.querySelector(`#tour-${key}-${part}`)).not.toBeNull();
    expect(svg.querySelectorAll('[data-part="edge"] > g')).toHaveLength(8);
    expect(svg.querySelector('[data-part="focus-frame"]')).not.toBeNull();
    const lifted = key !== "form";
    expect(svg.querySelectorAll('[data-part="leader"]')).toHaveLength(lifted ? 4 : 0);
    expect(svg.querySelectorAll('[data-part="ray"]')).toHaveLength(lifted ? 3 : 0);
    expect(svg.querySelector('[data-part="card"]') !== null).toBe(lifted);
  });

  it("keeps two drawings in one document apart", () => {
    const { container } = render(
      <>
        <TourSketch page="home" />
        <TourSketch page="sign" />
      </>,
    );
    const [home, sign] = Array.from(container.querySelectorAll("svg"));
    expect(home.querySelector("polygon")!.getAttribute("fill")).toBe("url(#tour-home-dots)");
    expect(sign.querySelector("polygon")!.getAttribute("fill")).toBe("url(#tour-sign-dots)");
    expect(sign.querySelector('[data-part="card"] g')!.getAttribute("clip-path")).toBe("url(#tour-sign-focus)");
  });
});
