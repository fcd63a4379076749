// The label tables of the tournament and league screens (games, formats,
// states, bands, cities), looked up in the interface's language. An id the
// table does not know is shown as it came.
import i18next from 'i18next';
import { tr } from '../../shell/i18n/tr';
import { parseUtc } from './logic';
import { fr } from './texts';
import { formatDateTime } from '../../shell/i18n/time';

const lookup = (section: string, table: Record<string, string>) => (id: string) =>
  Object.hasOwn(table, id) ? tr(`${section}.${id}`, table[id]) : id;

export const simpleGameLabel = lookup('tournaments.games', fr.tournaments.games);
export const simpleFormatLabel = lookup('tournaments.formats', fr.tournaments.formats);
export const simpleFormatHint = lookup('tournaments.formatHints', fr.tournaments.formatHints);
export const simpleFormatShort = lookup('tournaments.formatShort', fr.tournaments.formatShort);
export const simpleStatusLabel = lookup('tournaments.status', fr.tournaments.status);

export const groupGameLabel = lookup('groupTournaments.games', fr.groupTournaments.games);
export const groupFormatLabel = lookup('groupTournaments.formats', fr.groupTournaments.formats);
export const groupFormatHint = lookup('groupTournaments.formatHints', fr.groupTournaments.formatHints);
export const groupStateLabel = lookup('groupTournaments.states', fr.groupTournaments.states);
export const homeStateLabel = lookup('groupTournaments.homeStates', fr.groupTournaments.homeStates);

export const bandLabel = lookup('leagues.bands', fr.leagues.bands);
export const leagueFormatLabel = lookup('leagues.formats', fr.leagues.formats);
export const cityName = lookup('leagues.cities', fr.leagues.cities);
export const cityCountry = lookup('leagues.countries', fr.leagues.countries);

/** A tournament's start (UTC from the back end) as day, short month, hour and minute in local time, or null. */
export function shortStart(startsAt: string | null): string | null {
  const d = parseUtc(startsAt);
  return d ? formatDateTime(d, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }) : null;
}
