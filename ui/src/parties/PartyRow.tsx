// One party in a list: the browser's rows and the group's Parties tab share it.
import { Globe2, Lock } from 'lucide-react';
import { resolveGroupIconUrl } from '../shell/kit';
import { BUILTIN_GAMES, kindOf, PARTY_KINDS, playersText, STATUS_LABEL, type Party, type PartyFilter } from './logic';

function gameLabel(p: Party): string {
  if (!p.gameSlug) return '—';
  if (p.gameGroupName) return p.gameGroupName;
  return BUILTIN_GAMES.find(([slug]) => slug === p.gameSlug?.toLowerCase())?.[1] ?? p.gameSlug;
}

/** Server parties show their console state; the live probe comes with the server tools. */
function serverState(p: Party): string | null {
  if (p.partyType !== 'dedicated' && p.partyType !== 'dedicated_local') return null;
  return p.rconConfigId === null ? 'RCON non config' : 'vérif…';
}

export function PartyRow({ party, onOpen }: { party: Party; onOpen: (p: Party) => void }) {
  const kind = kindOf(party.partyType);
  const icon = party.gameGroupIconUrl ? resolveGroupIconUrl(party.gameGroupIconUrl) : null;
  const groupIcon = party.groupIconUrl ? resolveGroupIconUrl(party.groupIconUrl) : null;
  const state = serverState(party);
  return (
    <li>
      <button type="button" className="qzn-party-row" data-testid="party-row" data-party-id={party.id} data-status={party.status} onClick={() => onOpen(party)}>
        <span className="qzn-party-title">
          {party.visibility === 'public' ? <Globe2 size={12} aria-label="Publique" /> : <Lock size={12} aria-label="Réservée au groupe" />}
          <b>{party.title || 'Partie'}</b>
          <small className={`qzn-party-status is-${party.status}`}>{STATUS_LABEL[party.status]}</small>
        </span>
        <span className="qzn-party-type">{kind.icon} {kind.label}</span>
        <span className="qzn-party-game">{icon && <img src={icon} alt="" width={14} height={14} />}{gameLabel(party)}</span>
        <span className="qzn-party-server">{state ?? '—'}</span>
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
export function PartyFilters({ filter, setFilter, counts, total, allLabel = 'Tous' }: {
  filter: PartyFilter; setFilter: (f: PartyFilter) => void; counts: Record<string, number>; total: number; allLabel?: string;
}) {
  return (
    <div className="qzn-party-filters">
      <div role="group" aria-label="Type">
        <button type="button" aria-pressed={filter.type === 'all'} onClick={() => setFilter({ ...filter, type: 'all' })}>{allLabel} · {total}</button>
        {PARTY_KINDS.map((k) => (
          <button key={k.type} type="button" aria-pressed={filter.type === k.type} onClick={() => setFilter({ ...filter, type: k.type })}>{k.icon} {k.label} · {counts[k.type] ?? 0}</button>
        ))}
      </div>
      <select aria-label="Statut" value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value as PartyFilter['status'] })}>
        <option value="all">Tous</option>
        <option value="open">Ouvert</option>
        <option value="full">Complet</option>
      </select>
      <input type="search" aria-label="Chercher une partie" placeholder="Titre, host, jeu ou code" value={filter.query} onChange={(e) => setFilter({ ...filter, query: e.target.value })} data-testid="parties-search" />
    </div>
  );
}
