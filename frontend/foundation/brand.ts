/** The palette every screen draws with. */
export const brand = {
  navy: "#001236",
  paper: "#EEF0F7",
  white: "#FFFFFF",
  muted: "#4A5578",
  rule: "#C9CEDF",
  gold: "#D9B65C",
  error: "#A32432",
} as const;

export type BrandColour = keyof typeof brand;
