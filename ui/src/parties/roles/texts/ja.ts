import type { fr } from './fr';

export const ja: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'オーナー', admin: '管理者', moderator: 'モデレーター', member: 'メンバー' },
    bit: {
      admin: { label: '管理者', help: 'すべての権限を上書き' }, manageRoles: { label: 'ロール管理', help: 'ロールの作成・編集・付与' },
      manageChannels: { label: 'チャンネル管理', help: 'チャンネルの作成・名前変更・削除' }, manageServer: { label: 'サーバー管理', help: '専用チャンネルの RCON 設定を変更' },
      console: { label: 'コンソール表示', help: 'ライブ RCON コンソールを開く（閲覧・コマンド）' }, kick: { label: 'キック', help: 'メンバーをパーティーから追い出す' },
      write: { label: '書き込み', help: 'テキストチャンネルでメッセージを送信' }, speak: { label: '発言', help: 'ボイスチャンネルで話す' },
    },
    cap: { can_view: '閲覧', can_send: '書き込み', can_voice: 'ボイス', can_stream: '配信' },
    rank: { admin: '管理者', mod: 'モデレーター', member: 'メンバー', custom: 'カスタム', title: 'Qu3nzo ランク（パーティーのメンバー）' },
    cell: '{{perm}} — {{role}}', updateRefused: '更新が拒否されました', role: 'ロール', restricted: '制限あり', hostKeepsAdmin: 'ホストは管理者権限を保持する必要があります', title: '権限 — #{{name}}',
    hint: 'デフォルト＝全員。機能ごとに1つ以上のロールにチェックを入れると、そのロールを持つ人だけが使えます。オーナー、管理者、「チャンネル管理」は常に通過します。',
    noRoles: 'ロールがありません。アクセスを制限するには「ロール」タブでロールを作成してください。',
  },
};
