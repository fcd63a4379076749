import type { fr } from './fr';

export const es: typeof fr = {
  groupVoice: {
    state: { deafened: 'Sin sonido', muted: 'Silenciado', connected: 'Conectado' },
    connectedTo: 'Conectado a #{{name}}', joinRefused: 'Conexión de voz rechazada', leaveFailed: 'No se pudo salir de la voz', shareFailed: 'No se pudo compartir.',
    micWaiting: 'Esperando el permiso del micrófono…', micReady: 'Micrófono listo. Haz clic para unirte al canal de voz.', join: 'Unirse a la voz',
    micNeeded: 'Qu3nzo necesita acceder a tu micrófono para unirte a la voz.', micEnable: 'Activar el micrófono', me: 'Yo', webcam: 'Webcam', you: 'tú', ping: '{{ms}} ms',
    report: 'Denunciar lo que dijo {{name}}', controls: 'Controles de voz', unmute: 'Reactivar el micrófono', mute: 'Silenciar el micrófono', undeafen: 'Reactivar el sonido', deafen: 'Quitar el sonido',
    cameraOff: 'Detener la cámara', cameraOn: 'Activar la cámara', leave: 'Salir de la sala', room: 'Sala «{{name}}»', joinToTalk: 'Únete a la voz para hablar.',
    inRoom: '{{count}} en la sala', participants_one: '{{count}} participante', participants_other: '{{count}} participantes', waiting: 'Esperando a otros participantes…',
    streams: { unavailable: 'Streams no disponibles', loading: 'Cargando…', none: 'Ningún stream en curso', withWebcam: '· webcam', watch: 'Unirse para ver' },
    stream: {
      intro: 'Comparte tu pantalla o tu cámara con la sala.', user: 'Usuario {{id}}', screenOff: 'Dejar de compartir la pantalla', screenOn: 'Compartir la pantalla',
      publish: 'Publicar en el Stream del grupo', yourScreen: 'Tu pantalla', nobody: 'Nadie está compartiendo por ahora.',
    },
  },
};
