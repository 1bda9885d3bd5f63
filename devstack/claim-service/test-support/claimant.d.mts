export declare const TYPED_DETAILS: [string, string][];
export declare function answerClaimantPage(typed: [string, string][]): string[];
