import type { fr } from './fr';

export const ja: typeof fr = {
  groupForum: {
    defaultCategory: { general: '一般', aide: 'ヘルプ', bugs: 'バグ', suggestions: '提案' },
    categoryCreated: 'カテゴリーを作成しました', newCategory: '新しいカテゴリー', slug: 'スラッグ', slugExample: 'tournaments_2024', name: '名前', emoji: '絵文字', color: '色', create: '作成',
    categories: 'フォーラムのカテゴリー', all: 'すべて', deleteCategory: 'カテゴリー {{name}} を削除', emptyFirst: '削除する前にカテゴリーを空にしてください', deleteNamed: '{{name}} を削除',
    topicPublished: 'トピックを公開しました', publishFailed: '公開できませんでした', newTopic: '新しいトピック', category: 'カテゴリー', title: 'タイトル', topicBody: 'トピックの本文', publish: '公開',
    replyFailed: '返信できませんでした', pinned: 'ピン留め', locked: 'ロック中', by: '投稿者：<author />', replies: '返信', loading: '読み込み中…',
    noReplies: 'まだ返信はありません — 最初に返信しましょう。', lockedNotice: 'このトピックはロックされています — 新しい返信はできません。', yourReply: 'あなたの返信', reply: '返信',
    categoryDeleted: 'カテゴリーを削除しました', deleteFailed: '削除できませんでした', search: 'トピックを検索', noMatch: '一致するトピックはありません', noTopics: 'トピックはありません',
    noTopicsHint: '最初のディスカッションを始めましょう — 「新しいトピック」をクリック。', replyCount_one: '返信 {{count}} 件', replyCount_other: '返信 {{count}} 件', lastReply: '最終：{{when}}', pagerLabel: 'トピック',
    form: {
      slugShort: 'スラッグは2文字以上にしてください。', slugLong: 'スラッグが長すぎます（最大64文字）。', slugChars: 'スラッグに使えるのは a-z、0-9、ハイフン、アンダースコアのみです。',
      nameRequired: '名前は必須です。', nameLong: '名前は128文字以内にしてください。', emojiLong: '絵文字は最大8文字です。', colorInvalid: '無効な色です（#RGB または #RRGGBB 形式）。',
    },
    editor: {
      noReceived: '受け取ったエモートはありません。', noOwn: 'マイエモートはありません。設定 → エモートで追加できます。', noMatch: '一致するエモートはありません。', mine: 'マイ', received: '受け取った',
      searchEmoticon: 'エモートを検索', reset: 'リセット', colour: '文字色', highlight: 'ハイライト', link: 'リンク', image: '画像（URL）', video: '動画（YouTube/Twitch）', emoticons: 'エモート',
      toolbar: '書式', bold: '太字', italic: '斜体', underline: '下線', strike: '取り消し線', heading: '見出し {{level}}', bulletList: '箇条書き', orderedList: '番号付きリスト', table: '表を挿入',
      addColumn: '+列', addRow: '+行', deleteColumn: '-列', deleteRow: '-行', deleteTable: '×表',
      linkAddress: 'リンクのアドレス', imageAddress: '画像のアドレス', videoAddress: '動画のアドレス', placeholder: 'メッセージを入力…',
    },
  },
};
