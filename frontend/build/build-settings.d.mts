export declare const DEFAULT_BRIX_ORIGIN: string;
export declare const DEFAULT_LIVE_FORM_ORIGIN: string;
export declare function liveFormOrigin(value: string | undefined): string;
export declare function buildDefines(env: Record<string, string | undefined>): Record<string, string>;
