import type { fr } from './fr';

export const ja: typeof fr = {
  groupVoice: {
    state: { deafened: 'スピーカーミュート', muted: 'ミュート', connected: '接続中' },
    connectedTo: '#{{name}} に接続しました', joinRefused: 'ボイス接続が拒否されました', leaveFailed: 'ボイスから退出できませんでした', shareFailed: '共有できませんでした。',
    micWaiting: 'マイクの許可を待っています…', micReady: 'マイクの準備ができました。クリックしてボイスチャンネルに参加。', join: 'ボイスに参加',
    micNeeded: 'ボイスに参加するには、Qu3nzo がマイクにアクセスする必要があります。', micEnable: 'マイクをオン', me: '自分', webcam: 'Webカメラ', you: 'あなた', ping: '{{ms}} ms',
    report: '{{name}} の発言を通報', controls: 'ボイスの操作', unmute: 'マイクのミュートを解除', mute: 'マイクをミュート', undeafen: 'サウンドをオン', deafen: 'サウンドをオフ',
    cameraOff: 'カメラを停止', cameraOn: 'カメラをオン', leave: 'ルームを退出', room: 'ルーム「{{name}}」', joinToTalk: 'ボイスに参加して話しましょう。',
    inRoom: 'ルームに {{count}} 人', participants_one: '参加者 {{count}} 人', participants_other: '参加者 {{count}} 人', waiting: 'ほかの参加者を待っています…',
    streams: { unavailable: '配信を利用できません', loading: '読み込み中…', none: '配信中のストリームはありません', withWebcam: '· Webカメラ', watch: '参加して視聴' },
    stream: {
      intro: '画面やカメラをルームに共有しましょう。', user: 'ユーザー {{id}}', screenOff: '画面共有を停止', screenOn: '画面を共有',
      publish: 'グループの Stream に公開', yourScreen: 'あなたの画面', nobody: 'まだ誰も共有していません。',
    },
  },
};
