export interface BothWays {
  areas: [string, string];
  /** Every import of both directions ("from -> to", under src/). */
  imports: string[];
}
export function areaOf(file: string): string | null;
export function areaGraph(): { pairs: BothWays[]; largestCycle: string[] };
