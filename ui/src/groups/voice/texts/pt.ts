import type { fr } from './fr';

export const pt: typeof fr = {
  groupVoice: {
    state: { deafened: 'Sem som', muted: 'Silenciado', connected: 'Ligado' },
    connectedTo: 'Ligado a #{{name}}', joinRefused: 'Ligação de voz recusada', leaveFailed: 'Não foi possível sair da voz', shareFailed: 'Não foi possível partilhar.',
    micWaiting: 'À espera da permissão do microfone…', micReady: 'Microfone pronto. Clica para entrar no canal de voz.', join: 'Entrar na voz',
    micNeeded: 'O Qu3nzo precisa de aceder ao teu microfone para entrares na voz.', micEnable: 'Ativar o microfone', me: 'Eu', webcam: 'Webcam', you: 'tu', ping: '{{ms}} ms',
    report: 'Denunciar o que {{name}} disse', controls: 'Controlos de voz', unmute: 'Reativar o microfone', mute: 'Silenciar o microfone', undeafen: 'Reativar o som', deafen: 'Desligar o som',
    cameraOff: 'Parar a câmara', cameraOn: 'Ativar a câmara', leave: 'Sair da sala', room: 'Sala «{{name}}»', joinToTalk: 'Entra na voz para conversar.',
    inRoom: '{{count}} na sala', participants_one: '{{count}} participante', participants_other: '{{count}} participantes', waiting: 'À espera de outros participantes…',
    streams: { unavailable: 'Streams indisponíveis', loading: 'A carregar…', none: 'Nenhum stream a decorrer', withWebcam: '· webcam', watch: 'Entrar para ver' },
    stream: {
      intro: 'Partilha o teu ecrã ou a tua câmara com a sala.', user: 'Utilizador {{id}}', screenOff: 'Parar a partilha de ecrã', screenOn: 'Partilhar o ecrã',
      publish: 'Publicar no Stream do grupo', yourScreen: 'O teu ecrã', nobody: 'Ninguém está a partilhar por agora.',
    },
  },
};
