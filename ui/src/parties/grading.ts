// The grading ladder shared by the group screens and the game-server panels:
// 28 divisions from Noob to Titanium, each with the minimum rating it needs.
// A group may store its own minimums, on a basis of points (a score) or of a
// kills-to-deaths ratio; the back end keeps them normalised, these helpers
// only name, colour and edit them.
import type { GameGradesConfig } from '../generated/parties.records';

export type GradeBasis = 'points' | 'ratio';

export interface GradeTier {
  name: string;
  /** How many divisions the tier has (a Roman numeral follows when over one). */
  divisions: number;
  color: string;
  blurb: string;
}

export const GRADE_TIERS: readonly GradeTier[] = [
  { name: 'Noob', divisions: 1, color: '#9CA3AF', blurb: 'Premiers pas.' },
  { name: 'Cuivre', divisions: 6, color: '#B87333', blurb: 'Apprenti combattant.' },
  { name: 'Fer', divisions: 5, color: '#8A9099', blurb: 'Forge son expérience.' },
  { name: 'Argent', divisions: 4, color: '#C0C7D0', blurb: 'Sait se défendre.' },
  { name: 'Or', divisions: 3, color: '#FFD166', blurb: 'Tueur confirmé.' },
  { name: 'Émeraude', divisions: 2, color: '#2ECC71', blurb: 'Domine le PvP.' },
  { name: 'Rubis', divisions: 2, color: '#E0115F', blurb: 'Vétéran redouté.' },
  { name: 'Saphir', divisions: 2, color: '#2F6FDE', blurb: 'Maître tacticien.' },
  { name: 'Diamant', divisions: 1, color: '#7FE3FF', blurb: 'Élite du serveur.' },
  { name: 'Platine', divisions: 1, color: '#E5E4E2', blurb: 'Sommet du classement.' },
  { name: 'Titanium', divisions: 1, color: '#A78BFA', blurb: 'Légendaire.' },
];

const ROMAN = ['I', 'II', 'III', 'IV', 'V', 'VI'];

export interface GradeDivision {
  index: number;
  label: string;
  tier: GradeTier;
}

/** The 28 divisions in order, labelled "Cuivre I" … "Titanium". */
export const GRADE_DIVISIONS: readonly GradeDivision[] = GRADE_TIERS.flatMap((tier) =>
  Array.from({ length: tier.divisions }, (_, i) => ({ label: tier.divisions > 1 ? `${tier.name} ${ROMAN[i]}` : tier.name, tier })),
).map((d, index) => ({ ...d, index }));

export const GRADE_STEPS = GRADE_DIVISIONS.length;

const POINTS_DEFAULTS = [0, 25, 60, 110, 175, 255, 350, 470, 610, 780, 980, 1210, 1480, 1800, 2170, 2600, 3100, 3700, 4400, 5200, 6200, 7400, 8800, 10400, 12200, 14200, 16800, 20000];
const RATIO_DEFAULTS = [0, 0.3, 0.45, 0.6, 0.75, 0.9, 1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.75, 1.9, 2.05, 2.2, 2.4, 2.6, 2.85, 3.1, 3.35, 3.6, 3.9, 4.2, 4.6, 5.2, 6];

/** The default minimums of a basis (a copy, free to edit). */
export function defaultThresholds(basis: GradeBasis): number[] {
  return [...(basis === 'ratio' ? RATIO_DEFAULTS : POINTS_DEFAULTS)];
}

export interface GradesConfig {
  basis: GradeBasis;
  thresholds: number[];
}

/** A stored configuration as the screens use it (none: the default one): a
 *  list of another length, or with a missing minimum, falls back to the defaults. */
export function readGradesConfig(raw: GameGradesConfig | null): GradesConfig {
  const basis: GradeBasis = raw?.basis === 'ratio' ? 'ratio' : 'points';
  const list = raw?.thresholds ?? [];
  const usable = list.length === GRADE_STEPS && list.every((v) => v !== null && Number.isFinite(v));
  return { basis, thresholds: usable ? (list as number[]).slice() : defaultThresholds(basis) };
}

/** An edited minimum: ratios on multiples of 0.05, points on whole numbers,
 *  negatives and unreadable values at 0. */
export function snapThreshold(basis: GradeBasis, value: number): number {
  if (!Number.isFinite(value) || value <= 0) return 0;
  if (basis === 'ratio') return Number((Math.round(value * 20) / 20).toFixed(2));
  return Math.round(value);
}

/** The division of a value: the last one whose minimum it reaches. */
export function divisionOf(value: number, thresholds: readonly number[]): GradeDivision {
  let found = 0;
  thresholds.forEach((min, i) => {
    if (i < GRADE_STEPS && value >= min) found = i;
  });
  return GRADE_DIVISIONS[found];
}
