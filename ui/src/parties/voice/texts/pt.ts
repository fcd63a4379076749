import type { fr } from './fr';

export const pt: typeof fr = {
  partyStream: {
    speaking: 'A falar…', shareRefused: 'Só o criador pode transmitir nesta partida.',
    title: { host: 'Transmissão do criador — #{{channel}}', screen: '🔴 Estás a partilhar o teu ecrã em #{{channel}}', camera: '🔴 A tua câmara está partilhada em #{{channel}}', idle: 'Partilha o ecrã ou a câmara em #{{channel}}' },
    fullScreen: 'Ecrã inteiro — {{name}}', unavailable: 'Stream indisponível.', forbidden: 'Transmitir não é permitido nesta sala',
    shareOnly: 'Esta partida é do tipo Partilha de ecrã: só o criador transmite. Recebes a imagem e o áudio dele em direto.',
    joinFirst: 'Tens de entrar na voz da sala para que os outros recebam a tua partilha e a tua voz.', mine: 'A minha partilha', myScreen: 'O meu ecrã', myCamera: 'A minha câmara',
    theirCamera: '{{name}} — câmara', none: 'Nenhuma partilha a decorrer.', shareError: 'Partilha recusada: {{error}}', leave: 'Sair',
  },
};
