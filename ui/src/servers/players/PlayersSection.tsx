// The players section of a server party: the online list for every game,
// with the Minecraft and Palworld tabs on top of it.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { rconReady, RconRequired } from '../tools/common';
import type { PartyRconConfig, ServerCtx } from '../tools/types';
import { MinecraftBans, MinecraftDetails, MinecraftOffline, MinecraftOps } from './MinecraftPanels';
import { mergeLogRoster, useLogRoster } from './logRoster';
import { OnlinePlayers } from './OnlinePlayers';
import { Slot } from '../../shell/slots';
import { playerGame, type PlayerGame, type PlayerRow } from './parse';
import { usePlayerList, type PlayerList } from './usePlayerList';
import './players.css';

declare module '../../shell/slots' {
  interface SlotProps {
    /** The details of an online player for a game another area reads (the
     *  tools area's Palworld save), by the game's id. */
    serverPlayer: { ctx: ServerCtx; list: Pick<PlayerList, 'send'>; player: PlayerRow };
    /** The players of the save who are not online, by the game's id. */
    serverOfflinePlayers: { ctx: ServerCtx; online: PlayerRow[] };
  }
}

type Tab = 'online' | 'offline' | 'ops' | 'bans';

const TABS: Partial<Record<PlayerGame, [Tab, string][]>> = {
  minecraft: [['online', 'Connectés'], ['offline', 'Hors-ligne'], ['ops', 'Ops'], ['bans', 'Bannis']],
  palworld: [['online', 'Connectés'], ['offline', 'Hors-ligne']],
};

export function PlayersSection({ ctx }: { ctx: ServerCtx }) {
  if (!rconReady(ctx.rconConfig)) return <RconRequired ctx={ctx} />;
  return <Players key={`${ctx.rconConfig.passwordKeychainKey}|${ctx.rconConfig.host}|${ctx.rconConfig.port}|${ctx.rconConfig.game}`} ctx={ctx} config={ctx.rconConfig} />;
}

function Players({ ctx, config }: { ctx: ServerCtx; config: PartyRconConfig }) {
  const game = playerGame(config.game);
  const fromConsole = usePlayerList(config);
  // A Counter-Strike 2 container's game log adds teams and SteamIDs.
  const roster = useLogRoster(ctx, game);
  const list = useMemo(() => (roster ? { ...fromConsole, rows: mergeLogRoster(fromConsole.rows, roster) } : fromConsole), [fromConsole, roster]);
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('online');
  const tabs = TABS[game];
  return (
    <div className="qzn-players-section" data-testid="players-section">
      {tabs && (
        <div role="tablist" aria-label={t('srvPlayers.tabsLabel', 'Listes de joueurs')} className="qzn-pch-tabs">
          {tabs.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} data-players-tab={id} onClick={() => setTab(id)}>{t(`srvPlayers.tabs.${id}`, label)}</button>
          ))}
        </div>
      )}
      {tab === 'online' && (
        <OnlinePlayers ctx={ctx} game={game} list={list}
          details={game === 'minecraft' ? (p) => <MinecraftDetails ctx={ctx} list={list} player={p} /> : game === 'palworld' ? (p) => <Slot name="serverPlayer" id="palworld" props={{ ctx, list, player: p }} /> : undefined} />
      )}
      {tab === 'offline' && game === 'minecraft' && <MinecraftOffline ctx={ctx} online={list.rows} />}
      {tab === 'offline' && game === 'palworld' && <Slot name="serverOfflinePlayers" id="palworld" props={{ ctx, online: list.rows }} />}
      {tab === 'ops' && <MinecraftOps ctx={ctx} list={list} />}
      {tab === 'bans' && <MinecraftBans ctx={ctx} list={list} />}
    </div>
  );
}
