// Party ranks by in-game name: the server panels know players by the name
// they play under, the ranks are kept by user id, and role members carry the
// pseudo joining the two.
import { useEffect, useState } from 'react';
import { partiesApi } from '../../parties/api';
import { usePartyRanks } from '../../parties';
import type { MemberRank } from '../../parties';
import { playerKey } from './etlegacy';

type Row = Record<string, unknown>;

/** Ranks keyed by the lower-case pseudo of each role member holding one. */
export function ranksByPseudo(ranks: ReadonlyMap<string, MemberRank>, members: readonly Row[]): Map<string, MemberRank> {
  const out = new Map<string, MemberRank>();
  for (const m of members) {
    const rank = ranks.get(String(m.user_id ?? ''));
    if (rank && typeof m.pseudo === 'string' && m.pseudo.trim()) out.set(playerKey(m.pseudo), rank);
  }
  return out;
}

/** The party's ranks by pseudo; empty when either list cannot be read. */
export function usePartyRanksByName(partyId: number): Map<string, MemberRank> {
  const ranks = usePartyRanks(partyId);
  const [members, setMembers] = useState<Row[]>([]);
  useEffect(() => {
    let live = true;
    partiesApi.roleMembers(partyId).then(
      (rows) => { if (live) setMembers(rows.map((m) => ({ user_id: m.user_id, pseudo: m.pseudo }))); },
      () => { if (live) setMembers([]); },
    );
    return () => { live = false; };
  }, [partyId]);
  const [byName, setByName] = useState<Map<string, MemberRank>>(new Map());
  useEffect(() => setByName(ranksByPseudo(ranks, members)), [ranks, members]);
  return byName;
}
