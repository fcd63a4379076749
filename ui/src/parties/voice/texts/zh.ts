import type { fr } from './fr';

export const zh: typeof fr = {
  partyStream: {
    speaking: '正在说话…', shareRefused: '只有创建者可以在此对局中直播。',
    title: { host: '创建者的直播 — #{{channel}}', screen: '🔴 你正在 #{{channel}} 共享屏幕', camera: '🔴 你的摄像头正在 #{{channel}} 共享', idle: '在 #{{channel}} 共享屏幕或摄像头' },
    fullScreen: '全屏 — {{name}}', unavailable: '直播不可用。', forbidden: '此房间不允许直播',
    shareOnly: '这是屏幕共享类型的对局：只有创建者直播，你会实时收到其画面和声音。',
    joinFirst: '你需要加入房间的语音，其他人才能收到你的共享和声音。', mine: '我的共享', myScreen: '我的屏幕', myCamera: '我的摄像头',
    theirCamera: '{{name}} — 摄像头', none: '当前没有共享。', shareError: '共享被拒绝：{{error}}', leave: '离开',
  },
};
