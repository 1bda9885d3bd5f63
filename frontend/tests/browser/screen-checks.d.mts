/** What is wrong with the screen in front at the text size it has now; empty when it is whole. */
export declare function wholeness(): string[];
/** Text on the screen in front that keeps its size when the root's text size changes. */
export declare function fixedText(): string[];
