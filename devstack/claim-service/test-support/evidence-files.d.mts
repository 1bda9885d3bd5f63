export interface EvidenceFixture {
  name: string;
  type: string;
  bytes: Buffer;
}
export declare function evidenceFile(name: string, note?: string): EvidenceFixture;
export declare function sha256(bytes: Uint8Array): string;
export declare const CLOSE_NAMED_EVIDENCE: EvidenceFixture[];
