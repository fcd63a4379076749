export const ja = {
  updateDialog: {
    title: 'アップデートがあります',
    version: 'Qu3nzo v{{version}}',
    notes: '新機能',
    downloading: 'ダウンロード中…',
    install: 'インストールして再起動',
    downloadApk: 'APK をダウンロード',
    installing: 'インストール中…',
    later: '後で',
  },
  nudge: {
    received: '⚡ {{name}} さんからの Wizz！',
    receivedHint: '誰かがあなたの注意を引こうとしています。',
  },
};
