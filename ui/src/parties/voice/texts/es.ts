import type { fr } from './fr';

export const es: typeof fr = {
  partyStream: {
    speaking: 'Hablando…', shareRefused: 'Solo el creador puede emitir en esta partida.',
    title: { host: 'Emisión del creador — #{{channel}}', screen: '🔴 Estás compartiendo tu pantalla en #{{channel}}', camera: '🔴 Tu cámara se comparte en #{{channel}}', idle: 'Comparte pantalla o cámara en #{{channel}}' },
    fullScreen: 'Pantalla completa — {{name}}', unavailable: 'Stream no disponible.', forbidden: 'No se permite emitir en esta sala',
    shareOnly: 'Esta partida es de tipo Compartir pantalla: solo emite el creador. Recibes su imagen y su audio en directo.',
    joinFirst: 'Tienes que unirte a la voz de la sala para que los demás reciban lo que compartes y tu voz.', mine: 'Lo que comparto', myScreen: 'Mi pantalla', myCamera: 'Mi cámara',
    theirCamera: '{{name}} — cámara', none: 'Nadie está compartiendo.', shareError: 'Compartir rechazado: {{error}}', leave: 'Salir',
  },
};
