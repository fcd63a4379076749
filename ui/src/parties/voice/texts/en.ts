import type { fr } from './fr';

export const en: typeof fr = {
  partyStream: {
    speaking: 'Speaking…', shareRefused: 'Only the creator can stream in this party.',
    title: { host: 'Creator’s stream — #{{channel}}', screen: '🔴 You are sharing your screen in #{{channel}}', camera: '🔴 Your camera is shared in #{{channel}}', idle: 'Share your screen or camera in #{{channel}}' },
    fullScreen: 'Full screen — {{name}}', unavailable: 'Stream unavailable.', forbidden: 'Streaming is not allowed in this room',
    shareOnly: 'This is a Screen share party: only the creator streams. You get their video and audio live.',
    joinFirst: 'Join the room’s voice so the others receive your share and your voice.', mine: 'My share', myScreen: 'My screen', myCamera: 'My camera',
    theirCamera: '{{name}} — camera', none: 'Nothing is being shared.', shareError: 'Sharing refused: {{error}}', leave: 'Leave',
  },
};
