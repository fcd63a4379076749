import type { fr } from './fr';

export const ko: typeof fr = {
  partyStream: {
    speaking: '말하는 중…', shareRefused: '이 파티에서는 만든 사람만 방송할 수 있습니다.',
    title: { host: '만든 사람의 방송 — #{{channel}}', screen: '🔴 #{{channel}}에서 화면을 공유 중', camera: '🔴 #{{channel}}에서 카메라를 공유 중', idle: '#{{channel}}에서 화면이나 카메라 공유' },
    fullScreen: '전체 화면 — {{name}}', unavailable: '방송을 사용할 수 없습니다.', forbidden: '이 방에서는 방송할 수 없습니다',
    shareOnly: '이 파티는 화면 공유 유형입니다: 만든 사람만 방송하며, 그 화면과 소리를 실시간으로 받습니다.',
    joinFirst: '다른 사람이 내 공유와 목소리를 받으려면 방의 음성에 참여해야 합니다.', mine: '내 공유', myScreen: '내 화면', myCamera: '내 카메라',
    theirCamera: '{{name}} — 카메라', none: '공유 중인 것이 없습니다.', shareError: '공유가 거부되었습니다: {{error}}', leave: '나가기',
  },
};
