export declare const TYPED_DETAILS: [string, string][];
/** The pages, by path, on which a run pauses for the claimant on the default road. */
export declare const CLAIMANT_PAGES: string[];

/** A claimant's choices on the pages only they answer, by field name. */
export interface RoadChoices {
  choose?: Record<string, string>;
  tick?: Record<string, string[]>;
  select?: Record<string, string>;
  type?: Record<string, string>;
}
export interface Road {
  choices: RoadChoices;
  /** Claimant-only pages, by path, on which the run pauses on this road beyond those of the default road. */
  pauses: string[];
  /** Pages of the default road's pauses that this road does not reach. */
  skips: string[];
  /** Pages the engine answers that this road leads to and the default road does not. */
  reaches: string[];
}
export declare const ROADS: Record<'default' | 'helper' | 'bank' | 'braille' | 'signLanguage' | 'nationality' | 'eea', Road>;
export declare function answerClaimantPage(typed: [string, string][], road?: RoadChoices): string[];
/** The choices of a road that the recorded answers (by page) hold on no page, each as "name=value". */
export declare function choicesNotRecorded(answers: Record<string, Record<string, string | string[]>>, choices: RoadChoices): string[];
