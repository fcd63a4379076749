// The servers area as the shell sees it: the game-server and private-network tools.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';
import { onPartyVoiceJoin, registerGamePort } from '../parties';
import { defaultGamePort, gameKeyForSlug } from './install/presets';
import { PartyServerState } from './rcon/PartyServerState';
import { connectVpnForVoice } from './vpn/autoConnect';

export const servers = defineArea({
  name: 'servers',
  screens: {
    SquadVPN: lazyScreen(() => import('./vpn/SquadVPN'), 'SquadVPN'),
    DockerHub: lazyScreen(() => import('./docker/DockerHub'), 'DockerHub'),
    DockerImageLibrary: lazyScreen(() => import('./docker/ImageLibrary'), 'DockerImageLibrary'),
    DockerDiscovery: lazyScreen(() => import('./docker/Discovery'), 'DockerDiscovery'),
    DockerBackups: lazyScreen(() => import('./docker/Backups'), 'DockerBackups'),
  },
  views: {
    squadvpn: { title: 'Zader EDA', screen: 'SquadVPN' },
    dockerhub: { title: 'Docker · Game Servers', screen: 'DockerHub' },
    dockerimages: { title: 'Docker · Image Library', screen: 'DockerImageLibrary' },
    dockerdiscovery: { title: 'Docker · Server Discovery', screen: 'DockerDiscovery' },
    dockerbackups: { title: 'Docker · Backups & Migration', screen: 'DockerBackups' },
  },
});

// Its sections of the settings screen, by their id in the settings menu.
registerSlot('settings', { id: 'gameservers', load: () => import('./docker/GameServersSettings').then((m) => m.GameServersSettings) });
registerSlot('settings', { id: 'network', load: () => import('./network/NetworkSettings').then((m) => m.NetworkSettings) });

// A game server's live panels on the statistics screens.
registerSlot('serverLivePanels', { id: 'live', load: () => import('./stats/ServerLivePanels').then((m) => m.ServerLivePanels) });

// A server party's state in the party lists' rows (served as it is: it stays
// with its probe in this area's chunk, so no chunk of its own joins the
// page's first one), and the server tools of a party's dedicated channel.
registerSlot('partyServerState', { id: 'state', load: () => Promise.resolve(PartyServerState) });
registerSlot('partyServerTools', { id: 'tools', load: () => import('./tools/ServerSections').then((m) => m.ServerSections) });

// The squad's private network comes up with a party voice session when the user asked for it.
onPartyVoiceJoin(() => void connectVpnForVoice());

// The port proposed for a local server party's address: its game's in the install catalogue.
registerGamePort((gameSlug) => defaultGamePort(gameKeyForSlug(gameSlug)));

// What the other areas read of this one.

// Stores
export { useRconServersStore } from './rcon/store';

// Helpers
export { dockerApi } from './docker/api';
export { localAccess, remoteAccess, sftpUsable, useFileAccess } from './files/access';
export { joinPath, separatorOf } from './files/logic';
export { loadInstallState } from './install/installState';
export { serverFolderOf, useInstallState } from './installed/record';
export { useTurnRelayControls } from './network/relay';
export { DATA_ROOTS, WEAPON, levelName, parseUserCache, statsFolders, statsFromFile } from './players/minecraft';
export { minecraftDivision, minecraftRating, parseMcLine, topOf } from './stats/minecraft';
export { serverToolsApi } from './tools/api';
export { rconReady } from './tools/common';

// Types
export type { PlayerRow } from './players/parse';
export type { PlayerList } from './players/usePlayerList';
export type { FileAccess, PartyRconConfig, PartySftpConfig, ServerCtx } from './tools/types';
