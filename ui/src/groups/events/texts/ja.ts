import type { fr } from './fr';

export const ja: typeof fr = {
  groupEvents: {
    category: { meetup: 'オフ会', tournament: '大会', 'watch-party': 'ウォッチパーティー', stream: '配信', association: '団体' },
    answer: { accepted: '参加する', maybe: 'たぶん', declined: '不参加' },
    form: { titleMissing: 'タイトルを入力してください。', startMissing: '開始日時を選んでください。', startInvalid: '開始日時が無効です。', signIn: 'ログインしてください。', title: 'タイトル', start: '開始', type: '種類', place: '場所', description: '説明' },
    created: 'イベントを作成しました', newEvent: '新しいイベント', create: '作成', confirmed_one: '参加確定 {{count}} 人', confirmed_other: '参加確定 {{count}} 人', by: '主催：{{name}}', yourAnswer: 'あなたの返答',
    answerFailed: '返答できませんでした', title: 'イベント', loadFailed: '読み込めませんでした', loading: '読み込み中…', none: '予定されているイベントはありません',
    noneHint: 'グループ最初のイベントを作成しましょう — カレンダーに表示され、当日にメンバーへ通知されます。', reminderTitle: '今日：{{title}}',
  },
};
