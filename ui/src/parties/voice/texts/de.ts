import type { fr } from './fr';

export const de: typeof fr = {
  partyStream: {
    speaking: 'Spricht…', shareRefused: 'Nur der Ersteller kann in dieser Partie streamen.',
    title: { host: 'Stream des Erstellers — #{{channel}}', screen: '🔴 Du teilst deinen Bildschirm in #{{channel}}', camera: '🔴 Deine Kamera wird in #{{channel}} geteilt', idle: 'Bildschirm oder Kamera in #{{channel}} teilen' },
    fullScreen: 'Vollbild — {{name}}', unavailable: 'Stream nicht verfügbar.', forbidden: 'Streamen ist in diesem Raum nicht erlaubt',
    shareOnly: 'Diese Partie ist vom Typ Bildschirmfreigabe: Nur der Ersteller streamt. Du bekommst sein Bild und seinen Ton live.',
    joinFirst: 'Tritt der Sprache des Raums bei, damit die anderen deine Freigabe und deine Stimme empfangen.', mine: 'Meine Freigabe', myScreen: 'Mein Bildschirm', myCamera: 'Meine Kamera',
    theirCamera: '{{name}} — Kamera', none: 'Gerade wird nichts geteilt.', shareError: 'Teilen abgelehnt: {{error}}', leave: 'Verlassen',
  },
};
