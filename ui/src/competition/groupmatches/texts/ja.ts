export const ja = {
  groupMatchmaking: {
    title: 'グループのマッチメイキング',
    total: '総試合数',
    live: '進行中',
    ended: '終了',
    disputed: '異議あり',
    recent: '最近の試合',
    loading: '読み込み中…',
    failed: '試合履歴を利用できません',
    noSession: 'セッションの有効期限が切れました。もう一度ログインしてください。',
  },
};
