export interface BothWays {
  areas: [string, string];
  /** Every import of both directions ("from -> to", under src/). */
  imports: string[];
}
export function areaOf(file: string): string | null;
export interface AgainstOrder {
  from: string;
  to: string;
  /** Every import that way ("from -> to", under src/). */
  imports: string[];
}
export function areaGraph(ranks?: Map<string, number>): { against: AgainstOrder[]; unranked: string[]; pairs: BothWays[]; largestCycle: string[] };
