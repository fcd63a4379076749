// A game server's live panels outside its party (the statistics screen, the
// group and scope pages): the statistics block once its console has a
// password, the players panel, and, for a game with its own statistics
// (`panels` other than "generic"), those statistics. The panels read the
// server's console and files as the party's own tools do.
import { useEffect, useState } from 'react';
import { useAuthStore } from '../../shell/stores/auth';
import { isHost, isPartyAdmin, type Party, type PartyChannel } from '../../parties';
import { useFileAccess } from '../files/access';
import { PlayersSection } from '../players/PlayersSection';
import { serverToolsApi } from '../tools/api';
import { rconReady } from '../tools/common';
import type { PartyRconConfig, PartySftpConfig, ServerCtx } from '../tools/types';
import { ServerStatsBlock } from './ServerStatsBlock';
import { StatsSection } from './StatsSection';
import '../live/live.css';

// The panels only read the channel for its name; outside the party the server stands for its own channel.
const statsChannel = (name: string): PartyChannel => ({ id: 0, name, kind: 'dedicated', emoji: null, color: null, categoryId: null, position: 0, isDefault: false });

/** `rcon`, when given, is the console configuration the caller already read. */
export function ServerLivePanels({ party, panels, rcon }: { party: Party; panels: 'generic' | 'cs2' | 'palworld'; rcon?: PartyRconConfig | null }) {
  const token = useAuthStore((st) => st.token);
  const me = useAuthStore((st) => st.user?.id ?? null);
  const [rconConfig, setRconConfig] = useState<PartyRconConfig | null>(rcon ?? null);
  const [sftpConfig, setSftpConfig] = useState<PartySftpConfig | null>(null);
  useEffect(() => {
    if (rcon !== undefined) return undefined;
    let live = true;
    serverToolsApi.rconConfigGet(party.id).then((c) => live && setRconConfig(c), () => undefined);
    return () => {
      live = false;
    };
  }, [party.id, rcon]);
  // A public server's files (the scoreboard's logs, the Palworld save, the players' files) are read over SFTP.
  useEffect(() => {
    if (party.partyType !== 'dedicated') return undefined;
    let live = true;
    serverToolsApi.sftpConfigGet(party.id).then((c) => live && setSftpConfig(c), () => undefined);
    return () => {
      live = false;
    };
  }, [party.id, party.partyType]);
  const host = isHost(party, me);
  const admin = isPartyAdmin(party, me);
  const access = useFileAccess({ party, sftpConfig, isHost: host, isAdmin: admin });
  const ctx: ServerCtx = { party, channel: statsChannel(party.title), mask: 0, token, isAdmin: admin, isHost: host, rconConfig, setRconConfig, sftpConfig, setSftpConfig, access };
  return (
    <div className="qzn-live">
      {rconReady(rconConfig) && <ServerStatsBlock config={rconConfig} />}
      <PlayersSection ctx={ctx} />
      {panels !== 'generic' && <StatsSection ctx={ctx} />}
    </div>
  );
}
