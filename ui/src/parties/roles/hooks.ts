// What a channel view reads of the caller's capabilities and a party's ranks.
import { useEffect, useState } from 'react';
import { rolesApi } from './api';
import { ALL_CAPS, capsFromRow, rankOf, type ChannelCaps, type MemberRank } from './logic';

/** My capabilities on the channel, read when it opens; everything is
 *  allowed while unknown or when the read fails (the back end still refuses). */
export function useChannelCaps(channelId: number | null, reloadKey = 0): ChannelCaps {
  const [caps, setCaps] = useState<ChannelCaps>(ALL_CAPS);
  useEffect(() => {
    setCaps(ALL_CAPS);
    if (channelId === null) return undefined;
    let live = true;
    rolesApi.myCaps(channelId).then((row) => { if (live) setCaps(capsFromRow(row)); }, () => { if (live) setCaps(ALL_CAPS); });
    return () => { live = false; };
  }, [channelId, reloadKey]);
  return caps;
}

/** The party's member ranks by user id; empty when they cannot be read. */
export function usePartyRanks(partyId: number | null): Map<string, MemberRank> {
  const [ranks, setRanks] = useState<Map<string, MemberRank>>(new Map());
  useEffect(() => {
    if (partyId === null) return undefined;
    let live = true;
    rolesApi.ranks(partyId).then(
      (rows) => { if (live) setRanks(new Map(rows.map(rankOf).map((r) => [r.userId, r]))); },
      () => { if (live) setRanks(new Map()); },
    );
    return () => { live = false; };
  }, [partyId]);
  return ranks;
}
