import type { fr } from './fr';

export const ja: typeof fr = {
  partyStream: {
    speaking: '話し中…', shareRefused: 'このパーティーで配信できるのは作成者だけです。',
    title: { host: '作成者の配信 — #{{channel}}', screen: '🔴 #{{channel}} で画面を共有中', camera: '🔴 #{{channel}} でカメラを共有中', idle: '#{{channel}} で画面やカメラを共有' },
    fullScreen: '全画面 — {{name}}', unavailable: '配信を利用できません。', forbidden: 'このルームでは配信が許可されていません',
    shareOnly: 'このパーティーは画面共有タイプです：配信するのは作成者だけで、その映像と音声をライブで受け取ります。',
    joinFirst: 'ほかの人にあなたの共有と声を届けるには、ルームのボイスに参加してください。', mine: '自分の共有', myScreen: '自分の画面', myCamera: '自分のカメラ',
    theirCamera: '{{name}} — カメラ', none: '共有中のものはありません。', shareError: '共有が拒否されました：{{error}}', leave: '退出',
  },
};
