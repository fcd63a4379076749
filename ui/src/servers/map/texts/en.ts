import type { fr } from './fr';

export const en: typeof fr = {
  srvMap: {
    none: 'No map detected',
    noneHint: 'Install Dynmap or BlueMap (mod or plugin) on your Minecraft server to see its map here.',
    redetect: 'Detect again',
    title: 'Map · {{kind}}',
    host: 'Host',
    refresh: 'Refresh',
    open: 'Open in browser',
    frame: 'Server map',
    badHost: 'Invalid host: letters, digits, dot, hyphen, underscore or IPv6 in brackets.',
  },
};
