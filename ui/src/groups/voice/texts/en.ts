import type { fr } from './fr';

export const en: typeof fr = {
  groupVoice: {
    state: { deafened: 'Deafened', muted: 'Muted', connected: 'Connected' },
    connectedTo: 'Connected to #{{name}}', joinRefused: 'Voice connection refused', leaveFailed: 'Could not leave the voice', shareFailed: 'Sharing failed.',
    micWaiting: 'Waiting for microphone permission…', micReady: 'Microphone ready. Click to join the voice channel.', join: 'Join voice',
    micNeeded: 'Qu3nzo needs access to your microphone to join the voice.', micEnable: 'Turn on the microphone', me: 'Me', webcam: 'Webcam', you: 'you', ping: '{{ms}} ms',
    report: 'Report what {{name}} said', controls: 'Voice controls', unmute: 'Unmute microphone', mute: 'Mute microphone', undeafen: 'Turn sound back on', deafen: 'Turn sound off',
    cameraOff: 'Stop the camera', cameraOn: 'Turn on the camera', leave: 'Leave the room', room: 'Room “{{name}}”', joinToTalk: 'Join the voice to talk.',
    inRoom: '{{count}} in the room', participants_one: '{{count}} participant', participants_other: '{{count}} participants', waiting: 'Waiting for other participants…',
    streams: { unavailable: 'Streams unavailable', loading: 'Loading…', none: 'No stream right now', withWebcam: '· webcam', watch: 'Join to watch' },
    stream: {
      intro: 'Share your screen or your camera with the room.', user: 'User {{id}}', screenOff: 'Stop sharing the screen', screenOn: 'Share the screen',
      publish: 'Publish on the group’s Stream', yourScreen: 'Your screen', nobody: 'Nobody is sharing yet.',
    },
  },
};
