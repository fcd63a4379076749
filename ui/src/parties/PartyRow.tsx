// One party in a list: the browser's rows and the group's Parties tab share it.
import { useTranslation } from 'react-i18next';
import { Globe2, Lock } from 'lucide-react';
import { resolveGroupIconUrl, UserText } from '../shell/kit';
import { Slot } from '../shell/slots';
import { BUILTIN_GAMES, kindOf, PARTY_KINDS, playersText, STATUS_LABEL, type Party, type PartyFilter } from './logic';

function gameLabel(p: Party): string {
  if (!p.gameSlug) return '—';
  if (p.gameGroupName) return p.gameGroupName;
  return BUILTIN_GAMES.find(([slug]) => slug === p.gameSlug?.toLowerCase())?.[1] ?? p.gameSlug;
}

declare module '../shell/slots' {
  interface SlotProps {
    /** A server party's state in a row of the party lists. */
    partyServerState: { party: Party };
  }
}

const NO_SERVER = <span className="qzn-party-server">—</span>;

/** A server party's state, probed by the servers area (from its slot); a dash for the other parties. */
function ServerState({ party }: { party: Party }) {
  const server = party.partyType === 'dedicated' || party.partyType === 'dedicated_local';
  if (!server) return NO_SERVER;
  return <Slot name="partyServerState" id="state" props={{ party }} fallback={NO_SERVER} />;
}

export function PartyRow({ party, onOpen }: { party: Party; onOpen: (p: Party) => void }) {
  const { t } = useTranslation();
  const kind = kindOf(party.partyType);
  const icon = party.gameGroupIconUrl ? resolveGroupIconUrl(party.gameGroupIconUrl) : null;
  const groupIcon = party.groupIconUrl ? resolveGroupIconUrl(party.groupIconUrl) : null;
  return (
    <li>
      <button type="button" className="qzn-party-row" data-testid="party-row" data-party-id={party.id} data-status={party.status} onClick={() => onOpen(party)}>
        <span className="qzn-party-title">
          {party.visibility === 'public' ? <Globe2 size={12} aria-label={t('parties.row.public', 'Publique')} /> : <Lock size={12} aria-label={t('parties.row.groupOnly', 'Réservée au groupe')} />}
          {party.title ? <UserText as="b">{party.title}</UserText> : <b>{t('parties.screen.untitled', 'Partie')}</b>}
          <small className={`qzn-party-status is-${party.status}`}>{t(`parties.status.${party.status}`, STATUS_LABEL[party.status])}</small>
        </span>
        <span className="qzn-party-type">{kind.icon} {t(`parties.kinds.${kind.type}`, kind.label)}</span>
        <span className="qzn-party-game">{icon && <img src={icon} alt="" width={14} height={14} />}{gameLabel(party)}</span>
        <ServerState party={party} />
        <span className="qzn-party-host">{groupIcon && <img src={groupIcon} alt="" width={14} height={14} />}{party.hostNickname || party.hostPseudo}</span>
        <span className="qzn-party-players" data-testid="party-players">{playersText(party)}</span>
        <code className="qzn-party-code">{party.publicCode || '—'}</code>
      </button>
    </li>
  );
}

export function PartyRowsSkeleton({ count = 8 }: { count?: number }) {
  return (
    <ul className="qzn-party-rows" aria-busy="true">
      {Array.from({ length: count }, (_, i) => <li key={i}><div className="qzn-party-row qzn-party-row-skeleton" /></li>)}
    </ul>
  );
}

/** Type chips with their counts, the status and the search. */
/** The filters above a party list; `counts` is null while the list is not
 *  read (its read failed, or is on its way): no chip counts then. */
export function PartyFilters({ filter, setFilter, counts, allLabel }: {
  filter: PartyFilter; setFilter: (f: PartyFilter) => void; counts: { byType: Record<string, number>; total: number } | null; allLabel?: string;
}) {
  const { t } = useTranslation();
  const count = (n: number | undefined) => (counts ? ` · ${n ?? 0}` : '');
  return (
    <div className="qzn-party-filters">
      <div role="group" aria-label={t('parties.row.type', 'Type')}>
        <button type="button" aria-pressed={filter.type === 'all'} onClick={() => setFilter({ ...filter, type: 'all' })}>{allLabel ?? t('parties.row.all', 'Tous')}{count(counts?.total)}</button>
        {PARTY_KINDS.map((k) => (
          <button key={k.type} type="button" aria-pressed={filter.type === k.type} onClick={() => setFilter({ ...filter, type: k.type })}>{k.icon} {t(`parties.kinds.${k.type}`, k.label)}{count(counts?.byType[k.type])}</button>
        ))}
      </div>
      <select aria-label={t('parties.row.status', 'Statut')} value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value as PartyFilter['status'] })}>
        <option value="all">{t('parties.row.statusAll', 'Tous')}</option>
        <option value="open">{t('parties.row.open', 'Ouvert')}</option>
        <option value="full">{t('parties.row.full', 'Complet')}</option>
      </select>
      <input type="search" aria-label={t('parties.row.search', 'Chercher une partie')} placeholder={t('parties.row.searchPlaceholder', 'Titre, host, jeu ou code')} value={filter.query} onChange={(e) => setFilter({ ...filter, query: e.target.value })} data-testid="parties-search" />
    </div>
  );
}
