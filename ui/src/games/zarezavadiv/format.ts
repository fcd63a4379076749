// What the football manager's screens share: money in whole euros from
// cents, the formations offered, the squad fields' filters, and the leagues
// this account joined on this computer.
import { formatNumber } from '../../shell/i18n/time';
import { accountItem } from '../../shell/stores/accountScope';

export const KOPA_GAME = 'zarezavadiv';
export const MIN_CLUBS = 2;
export const MAX_CLUBS = 20;
export const MAX_NAME = 64;
export const MIN_NAME = 2;

export const FORMATIONS = ['4-4-2', '4-3-3', '3-5-2', '4-2-3-1', '5-3-2', '4-5-1', '3-4-3'] as const;

/** Cents shown as whole euros in the interface language ("1 500 €" in
 *  French, "€1,500" in English). */
export const euros = (cents: number) => formatNumber(Math.round(cents / 100), { style: 'currency', currency: 'EUR', minimumFractionDigits: 0, maximumFractionDigits: 0 });
/** Whole euros of an amount in cents (a field's starting value). */
export const wholeEuros = (cents: number) => Math.round(cents / 100);

// Twelve digits of euros keep every amount in cents an exact integer.
const MAX_EURO_DIGITS = 12;
/** A typed amount of euros kept to its digits. */
export const digitsOnly = (raw: string) => raw.replace(/\D+/g, '').slice(0, MAX_EURO_DIGITS);
/** The cents of a euro field: digits only, an empty field is 0. */
export const centsOfField = (raw: string) => {
  const d = digitsOnly(raw);
  return d === '' ? 0 : Number(d) * 100;
};

export const clampPercent = (n: number) => Math.min(100, Math.max(0, Math.round(n)));

/** The price a sale or an offer field starts from: the asking price, else
 *  the rating times 1,000 euros. */
export const suggestedEuros = (askingPriceCents: number, rating: number) =>
  String(askingPriceCents > 0 ? wholeEuros(askingPriceCents) : rating * 1000);

const nameLength = (s: string) => Array.from(s.trim()).length;
export const longEnough = (s: string, min = MIN_NAME) => nameLength(s) >= min;

/** A league this account joined here, to come back to its club. */
export interface MyLeague { leagueId: number; name: string; club: string }
const MY_LEAGUES = 'qu3nzo.kopa-leagues.v1';
const MY_LEAGUES_KEPT = 20;

export function myLeagues(): MyLeague[] {
  try {
    const raw: unknown = JSON.parse(accountItem.get(MY_LEAGUES) ?? '[]');
    if (!Array.isArray(raw)) return [];
    return raw.flatMap((x: unknown) => {
      const r = (x && typeof x === 'object' ? x : {}) as Record<string, unknown>;
      const id = typeof r.leagueId === 'number' && Number.isSafeInteger(r.leagueId) && r.leagueId > 0 ? r.leagueId : null;
      return id === null ? [] : [{ leagueId: id, name: typeof r.name === 'string' ? r.name : '', club: typeof r.club === 'string' ? r.club : '' }];
    });
  } catch {
    return [];
  }
}

/** Puts a league first in this account's list (once). */
export function rememberLeague(league: MyLeague) {
  const rest = myLeagues().filter((l) => l.leagueId !== league.leagueId);
  accountItem.set(MY_LEAGUES, JSON.stringify([league, ...rest].slice(0, MY_LEAGUES_KEPT)));
}
