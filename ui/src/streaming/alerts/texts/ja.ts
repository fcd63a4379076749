import type { fr } from './fr';

export const ja: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'アラート',
        overlay: 'アラートオーバーレイ有効',
        simulate: 'テスト表示',
        random: 'ランダム',
        clear: 'キューを空にする（{{n}}）',
        edit: 'アラートを編集',
      },
      editor: {
        title: 'アラートを編集',
        kinds: 'アラートの種類',
        titleField: 'タイトル',
        subtitleField: 'サブタイトル',
        tokens: '挿入：',
        accent: '色',
        emoji: '絵文字',
        emoticon: 'エモート',
        sound: 'サウンドを選択',
        soundDialog: 'アラートのサウンドを選択（5秒以内）',
        play: '試聴',
        noSound: 'サウンドなし',
        tooLong: 'サウンドが長すぎます',
        tooLongBody: '{{d}} 秒 — 上限は5秒です。',
        soundFailed: 'サウンドを読み込めません',
        unreadable: '音声ファイルを読み込めません。',
        cost: 'この種類を初めて変更するには {{cost}} ジェムかかります。',
        free: 'カスタマイズ済みの種類：変更は無料です。',
        shortTitle: '残高が足りません',
        short: '残高が足りません：このアラートのカスタマイズには {{cost}} ジェムかかります（所持：{{balance}}）。',
        reset: 'この種類をリセット',
      },
      kinds: {
        follow: '新しいフォロー',
        sub: 'サブスク',
        raid: 'レイド',
        tip: 'コミュニティからの投げ銭',
      },
      titles: {
        follow: '{{user}} さんがフォローしました！',
        sub: '{{user}} さんがサブスクしました！',
        raid: '{{user}} さんからのレイド！',
        tip: '{{user}} さんが {{amount}} ジェムを送りました',
      },
      subtitles: {
        follow: '仲間へようこそ。',
        subMonths: '累計 {{amount}} か月',
        subFirst: '初めての月 — ありがとうございます！',
        raid: '{{amount}} 人の視聴者がやってきました',
        raidNone: 'みなさん、ようこそ！',
        tip: '応援ありがとうございます！',
      },
    },
  },
};
