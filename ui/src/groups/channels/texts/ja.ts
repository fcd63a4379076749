import type { fr } from './fr';

export const ja: typeof fr = {
  groupChannels: {
    filter: { all: 'すべて', text: 'テキスト', voice: 'ボイス', announcements: 'お知らせ' },
    surface: { chat: 'チャット', voice: 'ボイス', stream: '配信' },
    perm: { can_view: '閲覧', can_send: '書き込み', can_voice: 'ボイス', can_stream: '配信' },
    newPosts_one: '新しい投稿 {{count}} 件', newPosts_other: '新しい投稿 {{count}} 件', uncategorised: 'すべてのチャンネル', orphanCategory: 'カテゴリー #{{id}}',
    unavailable: 'チャンネルを利用できません', categoryCreated: 'カテゴリー「{{name}}」を作成しました', createRefused: '作成が拒否されました', category: 'カテゴリー', categoryName: 'カテゴリー名',
    loading: 'チャンネルを読み込み中…', groupChannels: 'グループのチャンネル', back: '← チャンネル', typeFilter: 'チャンネルの種類', search: 'チャンネルを検索', newChannel: '新しいチャンネル',
    noMatch: '一致するチャンネルはありません', noneForFilters: 'この条件のチャンネルはありません',
    noneHint: 'チャンネルを作成しましょう — テキスト（お知らせ、話題）、ボイス（ライブ対戦、ウォッチパーティー）、または Gaming / Stream テンプレートを使用。',
    noDescription: '説明はありません。', editNamed: '{{name}} を編集', edit: 'チャンネルを編集',
    categoryDeleted: 'カテゴリー「{{name}}」を削除しました', deleteRefused: '削除が拒否されました', moveRefused: '移動が拒否されました', categories: 'カテゴリー', color: '色', create: '作成', delete: '削除',
    channels: 'チャンネル', categoryOf: '{{name}} のカテゴリー', noCategory: 'カテゴリーなし', none: 'チャンネルはありません',
    nameColour: '名前の色', defaultColour: 'デフォルト', namePlaceholder: 'new-channel', noGroup: 'グループが選択されていません', nameShort: 'チャンネル名が短すぎます（2文字以上）',
    signedOut: 'ログインしていません', created: 'チャンネルを作成しました', createdReady: '「{{name}}」の準備ができました。', createFailed: '作成に失敗しました', createTitle: 'チャンネルを作成', name: '名前',
    savedAs: '保存される名前：<name>{{name}}</name>', topic: '話題', type: '種類', style: 'スタイル', edited: 'チャンネルを変更しました', editRefused: '変更が拒否されました', save: '保存',
    emoji: 'チャンネルの絵文字', removeEmoji: '絵文字を外す', insertEmoji: '絵文字を挿入',
    settings: {
      updateRefused: '更新が拒否されました', noCustomRoles: 'カスタムロールはありません', role: 'ロール', restricted: '制限あり', cell: '{{perm}} — {{role}}', loadFailed: '設定を読み込めませんでした',
      saved: '設定を保存しました', saveFailed: '保存できませんでした', title: 'チャンネル設定 — {{name}}', surfaces: 'セクション', minimum: '最低ランク',
      min: { minRoleRead: 'チャットを読む', minRoleWrite: 'チャットに書き込む', minRoleVoice: 'ボイスに参加', minRoleStream: '配信を開始' },
      perRole: 'ロール別の権限',
      perRoleHint: 'デフォルトは全員。ロールにチェックを入れると、その権限はロールのメンバーだけのものになります。オーナー、管理者、チャンネル管理者は常に通過します。',
      radio: '無線エフェクト', radioHint: '声がトランシーバー風のフィルターを通り、プッシュトゥトークのクリック音がルーム全体に聞こえます。',
    },
    removal: {
      warned: '警告を投稿しました', warnFailed: '警告を投稿できませんでした', deleted: 'チャンネル #{{name}} を削除しました', failed: '削除できませんでした', title: '#{{name}} を削除',
      confirm: '完全に削除', nobody: '現在は誰もいません。',
      present_one: 'このチャンネルに {{count}} 人：{{names}}', present_other: 'このチャンネルに {{count}} 人：{{names}}',
      warning: '警告（任意）', warningPlaceholder: 'このチャンネルはまもなく削除されます…', resend: '警告を送信済み — 再送信', post: '警告を投稿',
    },
    view: {
      gone: 'チャンネルが削除されました', goneHint: 'このルームは削除されました。一覧に戻ります。', signInToPost: '投稿するにはログインしてください', loadFailed: '読み込めませんでした', loading: '読み込み中…',
      noPosts: 'まだ投稿はありません', noPostsHint: 'このチャンネルに最初に投稿しましょう。', newPost: '新しい投稿', restricted: '{{surface}} は制限されています',
      gate: '必要な最低ランク：<min>{{min}}</min> · 現在のランク：<mine>{{mine}}</mine>', settings: '設定', leaveVoice: 'ボイスを退出', joinVoice: 'ボイスに参加', surfaces: 'チャンネルのセクション',
      allOff: 'このチャンネルのセクションはすべて無効です。',
    },
  },
};
