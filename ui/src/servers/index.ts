// The servers area as the shell sees it: the game-server and private-network tools.
import { defineArea, lazyScreen } from '../shell/areas/define';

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
