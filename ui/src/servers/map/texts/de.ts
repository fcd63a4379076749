import type { fr } from './fr';

export const de: typeof fr = {
  srvMap: {
    none: 'Keine Karte erkannt',
    noneHint: 'Installiere Dynmap oder BlueMap (Mod oder Plugin) auf deinem Minecraft-Server, um seine Karte hier zu sehen.',
    redetect: 'Erneut erkennen',
    title: 'Karte · {{kind}}',
    host: 'Host',
    refresh: 'Aktualisieren',
    open: 'Im Browser öffnen',
    frame: 'Serverkarte',
    badHost: 'Ungültiger Host: Buchstaben, Ziffern, Punkt, Bindestrich, Unterstrich oder IPv6 in eckigen Klammern.',
  },
};
