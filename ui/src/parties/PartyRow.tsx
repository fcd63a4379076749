// One party in a list: the browser's rows and the group's Parties tab share it.
import { useTranslation } from 'react-i18next';
import { Globe2, Lock } from 'lucide-react';
import { resolveGroupIconUrl, UserText } from '../shell/kit';
import { serverStateText, shownVersion, useServerProbe } from '../servers';
import { BUILTIN_GAMES, kindOf, latencyBars, PARTY_KINDS, playersText, STATUS_LABEL, type Party, type PartyFilter } from './logic';

function gameLabel(p: Party): string {
  if (!p.gameSlug) return '—';
  if (p.gameGroupName) return p.gameGroupName;
  return BUILTIN_GAMES.find(([slug]) => slug === p.gameSlug?.toLowerCase())?.[1] ?? p.gameSlug;
}

/** A server party's state from the browser's probe, with latency bars, flavour and version. */
function ServerState({ party }: { party: Party }) {
  const server = party.partyType === 'dedicated' || party.partyType === 'dedicated_local';
  const probe = useServerProbe(party.id, server && party.rconConfigId !== null);
  const { t } = useTranslation();
  const state = serverStateText(party, probe);
  if (state === null) return <span className="qzn-party-server">—</span>;
  const bars = probe ? latencyBars(probe.online ? probe.pingMs : null) : null;
  const version = shownVersion(probe?.version);
  const detail = [probe?.flavour, version].filter(Boolean).join(' ');
  return (
    <span className="qzn-party-server" data-testid="party-server-state" data-state={state}>
      {state}
      {bars !== null && (
        <span className="qzn-party-bars" role="img" aria-label={bars === 0 ? t('parties.row.unreachable', 'injoignable') : `${probe?.pingMs} ms`} title={bars === 0 ? t('parties.row.unreachable', 'injoignable') : `${probe?.pingMs} ms`}>
          {[1, 2, 3, 4].map((b) => <i key={b} className={b <= bars ? 'is-on' : undefined} />)}
        </span>
      )}
      {bars === 0 && <small>{t('parties.row.unreachable', 'injoignable')}</small>}
      {detail && <small className="qzn-party-flavour">{detail}</small>}
    </span>
  );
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
export function PartyFilters({ filter, setFilter, counts, total, allLabel }: {
  filter: PartyFilter; setFilter: (f: PartyFilter) => void; counts: Record<string, number>; total: number; allLabel?: string;
}) {
  const { t } = useTranslation();
  return (
    <div className="qzn-party-filters">
      <div role="group" aria-label={t('parties.row.type', 'Type')}>
        <button type="button" aria-pressed={filter.type === 'all'} onClick={() => setFilter({ ...filter, type: 'all' })}>{allLabel ?? t('parties.row.all', 'Tous')} · {total}</button>
        {PARTY_KINDS.map((k) => (
          <button key={k.type} type="button" aria-pressed={filter.type === k.type} onClick={() => setFilter({ ...filter, type: k.type })}>{k.icon} {t(`parties.kinds.${k.type}`, k.label)} · {counts[k.type] ?? 0}</button>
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
