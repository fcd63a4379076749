import type { fr } from './fr';

export const ja: typeof fr = {
  partyChat: {
    defaultChannel: { general: '一般', generalVoice: '一般ボイス', generalStream: '一般配信' },
    kind: { hybrid: 'ルーム', text: 'テキスト', voice: 'ボイス', stream: '配信', dedicated: '専用', system: 'システム' },
    swatch: {
      auto: '自動', blanc: 'ホワイト', argent: 'シルバー', doux: 'ソフト', faible: '淡色', hot: 'ホット', rouge: 'レッド', rose: 'ピンク', magenta: 'マゼンタ', orange: 'オレンジ', or: 'ゴールド', jaune: 'イエロー',
      lime: 'ライム', acide: 'アシッド', menthe: 'ミント', teal: 'ティール', cyan: 'シアン', glace: 'アイス', royal: 'ロイヤル', indigo: 'インディゴ', violet: 'バイオレット', mauve: 'モーブ', aucun: 'なし', bleu: 'ブルー',
      vert: 'グリーン', ardoise: 'スレート',
    },
    tooLong: 'メッセージが長すぎます（最大 {{max}} 文字）', writeForbidden: 'このルームでは書き込みが許可されていません', sendRefused: '送信が拒否されました', deleteAsk: 'このメッセージを削除しますか？',
    deleteRefused: '削除が拒否されました', empty: 'メッセージはありません — 最初に書き込みましょう。', reportTitle: 'メッセージを通報', editRefused: '変更が拒否されました', edited: '（編集済み）',
    replyMessage: 'メッセージ', replyDeleted: '削除されたメッセージ', deleted: 'メッセージは削除されました。', reply: '返信', edit: '編集', delete: '削除', report: '通報',
    composer: {
      readFailed: '読み込めませんでした', linkPrompt: 'リンクの URL', notImage: '対応していないファイルです（画像が必要です）', signedOut: 'ログインしていません', emptyAnswer: '空の応答',
      uploadRefused: '画像のアップロードが拒否されました', replyingTo: '<name>{{name}}</name> への返信', cancelReply: '返信をキャンセル', toolbar: '書式', bold: '太字（Ctrl/Cmd+B）',
      italic: '斜体（Ctrl/Cmd+I）', underline: '下線（Ctrl/Cmd+U）', colour: '文字色', highlight: 'ハイライト', link: 'リンク（Ctrl/Cmd+K）', emoji: '絵文字を挿入',
      image: '画像', message: 'メッセージ', placeholder: 'メッセージを入力…', send: '送信', tooLong: '長すぎます（HTML で最大 {{max}} 文字）',
    },
  },
};
