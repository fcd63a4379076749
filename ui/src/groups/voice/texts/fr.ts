// Texts of a group's voice rooms, their stream surface and the Streams
// section.

export const fr = {
  groupVoice: {
    state: { deafened: 'Sourdine', muted: 'Muet', connected: 'Connecté' },
    connectedTo: 'Connecté à #{{name}}', joinRefused: 'Connexion vocale refusée', leaveFailed: 'Déconnexion vocale ratée', shareFailed: 'Partage impossible.',
    micWaiting: 'En attente de la permission micro…', micReady: 'Micro prêt. Clique pour rejoindre le channel vocal.', join: 'Rejoindre le vocal',
    micNeeded: "Qu3nzo a besoin d'accéder à ton micro pour rejoindre le vocal.", micEnable: 'Activer le micro', me: 'Moi', webcam: 'Webcam', you: 'toi', ping: '{{ms}} ms',
    report: 'Signaler les propos de {{name}}', controls: 'Contrôles du vocal', unmute: 'Réactiver le micro', mute: 'Couper le micro', undeafen: 'Réactiver le son', deafen: 'Couper le son',
    cameraOff: 'Arrêter la caméra', cameraOn: 'Activer la caméra', leave: 'Quitter le salon', room: 'Salon « {{name}} »', joinToTalk: 'Rejoins le vocal pour discuter.',
    inRoom: '{{count}} dans le salon', participants_one: '{{count}} participant', participants_other: '{{count}} participants', waiting: "En attente d'autres participants…",
    streams: { unavailable: 'Streams indisponibles', loading: 'Chargement…', none: 'Aucun stream en cours', withWebcam: '· webcam', watch: 'Rejoindre pour regarder' },
    stream: {
      intro: 'Partage ton écran ou ta caméra avec le salon.', user: 'User {{id}}', screenOff: "Arrêter le partage d'écran", screenOn: "Partager l'écran",
      publish: 'Publier sur le Stream du groupe', yourScreen: 'Ton écran', nobody: "Personne ne partage pour l'instant.",
    },
  },
};
