export const ja = {
  adminShell: {
    title: '管理',
    restricted: 'アクセス制限',
    subtitle: 'アクセス制限 · Qu3nzo スタッフ専用',
    subtitleMobile: 'スタッフ専用',
    deniedTitle: 'Qu3nzo スタッフの権限が必要です',
    deniedBody: '管理シェルは Qu3nzo スタッフ（モデレーション、管理者、スーパー管理者、オーナー）専用です。',
    menuFooter: 'Phase 16 · {{count}} セクション',
    menuLabel: 'コンソールのセクション',
    env: {
      toPreprod: '環境：本番 → ステージング',
      toProd: '環境：ステージング → 本番',
      confirmPreprod: 'PREPROD ウィンドウを開きますか？本番はそのまま横で開いたままになります。',
      confirmProd: 'PROD ウィンドウを開きますか？ステージングはそのまま横で開いたままになります。',
      launched: '{{env}} ウィンドウを起動しました',
      failed: '{{env}} を起動できませんでした',
    },
    log: {
      button: '監査ログ',
      title: 'ローカル操作',
      clear: 'クリア',
      confirmClear: '監査エントリー {{count}} 件を消去しますか？',
      empty: '記録された操作はありません — セクションのヘルパーを実行して試してください。',
      target: '対象：{{target}}',
      close: '閉じる',
    },
    placeholder: {
      title: '準備中のセクション',
      body: '実際の画面はステップ {{step}}（計画 v13）で追加されます。このシェルはコンポーネントを受け入れる準備ができています。',
      testAction: 'テスト操作を記録',
      testSummary: 'テスト {{label}} · 汎用操作',
    },
    sec: {
      users: {
        label: 'ユーザー',
        short: 'ユーザー',
        description: 'アカウント、ティア、スタッフロール、信頼度、BAN、処分。',
      },
      groups: {
        label: 'グループと団体',
        short: 'グループ',
        description: 'グループ、公開範囲、所有権、公式の申請。',
      },
      content: {
        label: 'コンテンツのモデレーション',
        short: 'コンテンツ',
        description: '公開前キュー、通報、異議申し立て、処分。',
      },
      banishments: {
        label: 'BAN',
        short: 'BAN',
        description: 'プレイヤーごとのすべての BAN：チャンネル、グループ、アカウント。',
      },
      tickets: {
        label: 'チケット',
        short: 'チケット',
        description: '実際の通報とサポートチケット。',
      },
      streams: {
        label: '配信のモデレーション',
        short: '配信',
        description: 'ライブ、グローバルチャット、レイド対策。',
      },
      health: {
        label: 'システムの状態',
        short: '状態',
        description: 'リアルタイム指標、ストレージ、フラグ、一斉通知、環境。',
      },
      backups: {
        label: 'バックアップとログ',
        short: 'バックアップ',
        description: 'スナップショット、ログ、監査証跡のエクスポート。',
      },
      policy: {
        label: 'モデレーションポリシー',
        short: 'ポリシー',
        description: 'コンテンツのカテゴリー、シミュレーター、禁止ワード。',
      },
      antiabuse: {
        label: '不正対策',
        short: 'ボット対策',
        description: 'シャドウ BAN されたアカウント、Sybil リング、ボットスコア。',
      },
      ads: {
        label: '広告主',
        short: '広告',
        description: '広告主の審査とカテゴリーのカタログ。',
      },
      offers: {
        label: '広告オファー',
        short: 'オファー',
        description: '配信者に提案するオファー。',
      },
      audit: {
        label: '監査ログ（ライブ）',
        short: '監査',
        description: 'サーバー上のスタッフ操作の監査証跡。',
      },
      stats: {
        label: '統計',
        short: '統計',
        description: 'アクティビティ、トレンド、ユーザーの行動経路。',
      },
      financing: {
        label: '資金',
        short: '財務',
        description: '広告収益、振込、サブスクリプション。',
      },
      minigames: {
        label: 'ミニゲーム',
        short: 'ゲーム',
        description: 'ミニゲームのプレイ、プレイヤー、スコア。',
      },
      investigations: {
        label: '調査',
        short: '調査',
        description: '違反、案件ファイル、遡及スキャン、メディアの審査。',
      },
      media: {
        label: 'メディアストレージ',
        short: 'メディア',
        description: '公開されたメディアとユーザーごとのストレージ。',
      },
      bugs: {
        label: 'バグ',
        short: 'バグ',
        description: '自動で収集されたバグ。',
      },
      display: {
        label: '表示',
        short: '表示',
        description: 'レイアウト確認用のウィンドウサイズのプリセット。',
      },
    },
  },
};
