import type { fr } from './fr';

export const de: typeof fr = {
  groupVoice: {
    state: { deafened: 'Stumm geschaltet', muted: 'Mikro aus', connected: 'Verbunden' },
    connectedTo: 'Verbunden mit #{{name}}', joinRefused: 'Sprachverbindung abgelehnt', leaveFailed: 'Verlassen der Sprache fehlgeschlagen', shareFailed: 'Teilen fehlgeschlagen.',
    micWaiting: 'Warte auf die Mikrofonfreigabe…', micReady: 'Mikrofon bereit. Klicke, um dem Sprachkanal beizutreten.', join: 'Sprache beitreten',
    micNeeded: 'Qu3nzo braucht Zugriff auf dein Mikrofon, um der Sprache beizutreten.', micEnable: 'Mikrofon einschalten', me: 'Ich', webcam: 'Webcam', you: 'du', ping: '{{ms}} ms',
    report: 'Äußerungen von {{name}} melden', controls: 'Sprachsteuerung', unmute: 'Mikrofon einschalten', mute: 'Mikrofon stummschalten', undeafen: 'Ton wieder einschalten', deafen: 'Ton ausschalten',
    cameraOff: 'Kamera ausschalten', cameraOn: 'Kamera einschalten', leave: 'Raum verlassen', room: 'Raum „{{name}}“', joinToTalk: 'Tritt der Sprache bei, um zu reden.',
    inRoom: '{{count}} im Raum', participants_one: '{{count}} Teilnehmer', participants_other: '{{count}} Teilnehmer', waiting: 'Warte auf weitere Teilnehmer…',
    streams: { unavailable: 'Streams nicht verfügbar', loading: 'Wird geladen…', none: 'Gerade kein Stream', withWebcam: '· Webcam', watch: 'Zum Zuschauen beitreten' },
    stream: {
      intro: 'Teile deinen Bildschirm oder deine Kamera mit dem Raum.', user: 'Nutzer {{id}}', screenOff: 'Bildschirmfreigabe beenden', screenOn: 'Bildschirm teilen',
      publish: 'Im Stream der Gruppe veröffentlichen', yourScreen: 'Dein Bildschirm', nobody: 'Noch teilt niemand.',
    },
  },
};
