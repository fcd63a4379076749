import type { fr } from './fr';

export const ja: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'ゲームパッド', keyboard: 'キーボード', mouse: 'マウス' },
    systemKeyboard: 'システムキーボード', systemMouse: 'システムマウス', user: 'ユーザー {{id}}', userNumber: 'ユーザー #{{id}}', save: '保存',
    hostOnly: 'ドライバー、キルスイッチ、注入の状態はホストのマシンに関するもので、ホストだけに表示されます。',
    devices: {
      allowedToast: '許可しました', blockedToast: 'ブロックしました', refused: '操作が拒否されました', slotRefused: 'スロットが拒否されました', mergeRefused: '統合が拒否されました', title: 'デバイスとスロット',
      none: 'まだデバイスは登録されていません：ゲストはパーティーを開くとキーボード、マウス、ゲームパッドを登録します。',
      allowed: '許可', blocked: 'ブロック', pending: '保留中', slotOf: '{{name}} のスロット', allowFirst: '先にデバイスを許可してください', mergeOf: '{{name}} の統合',
      mergeHint: 'ほかのプレイヤーのスロットを共有', solo: 'ソロ', block: 'ブロック', reallow: '再許可', allow: '許可',
    },
    driver: {
      installed: 'ViGEmBus をインストールしました', installFailed: '自動インストールに失敗しました', tryManual: '下のボタンから手動でダウンロードしてください。', title: '仮想ゲームパッドのドライバー',
      checking: 'ドライバーを確認中…', ready: 'ViGEmBus の準備完了 — ゲストのゲームパッドは仮想 Xbox 360 として注入されます。',
      missing: 'ViGEmBus がありません：ゲストのゲームパッドは注入できません（キーボードとマウスは使えます）。', install: '自動インストール（winget）',
      manual: '手動でダウンロード', recheck: '再確認',
    },
    kill: {
      cut: 'ゲストの入力を遮断しました', restored: 'ゲストの入力を再開しました', toggleRefused: '切り替えが拒否されました', shortcutSaved: 'ショートカットを保存しました', shortcutOff: 'ショートカットを無効にしました',
      shortcutRefused: 'ショートカットが拒否されました', title: 'グローバルキルスイッチ', unknown: '状態不明', active: '有効（入力遮断中）', inactive: '無効', restore: '再開', cutButton: '遮断',
      shortcut: 'システムショートカット', shortcutExample: '例：CommandOrControl+Shift+K', shortcutHint: 'ゲームにフォーカスがあってもショートカットは使えます。空欄にすると削除されます。',
    },
    live: {
      title: 'ライブイベント', none: 'まだ入力は届いていません。', buttons: 'ボタン', axes: '軸', keys: 'キー', mouse: 'マウス',
      events_one: '{{count}} 件', events_other: '{{count}} 件', from: ' · {{name}} から',
    },
    health: {
      relaunchCancelled: '管理者としての再起動をキャンセルしました', title: '注入の状態', injected: '注入済み：<n>{{n}}</n>', errors: 'エラー：<n>{{n}}</n>', lastError: '最後のエラー：{{error}}',
      dropped: '入力は届いていますが注入されていません：ゲストのデバイスを許可してスロット（P1〜P8）を割り当ててください。',
      elevation: '入力は送られていますが、Qu3nzo が管理者でない限り、管理者として起動したゲーム宛ての入力はシステムに無視されます。', relaunch: '管理者として再起動',
    },
    audit: { title: '監査ログ（24時間保持）', refresh: '更新', none: '直近24時間に記録された操作はありません。' },
    capture: {
      notAllowed: '操作するには、ホストにキーボード/マウスの許可を頼んでください。', slots: 'キーボード {{keyboard}} · マウス {{mouse}}', click: 'クリックしてキーボード/マウスをキャプチャ',
      captured: '入力をキャプチャ中', escape: '{{slots}} · Esc で終了', release: 'Esc で解除', joinVoice: '入力をホストに送るにはボイスに参加してください。',
      lockRefused: 'ブラウザーがポインターのロックを拒否しました。',
    },
  },
};
