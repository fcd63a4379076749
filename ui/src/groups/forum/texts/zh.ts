import type { fr } from './fr';

export const zh: typeof fr = {
  groupForum: {
    defaultCategory: { general: '综合', aide: '帮助', bugs: '错误', suggestions: '建议' },
    categoryCreated: '分类已创建', newCategory: '新分类', slug: '短标识', slugExample: 'tournaments_2024', name: '名称', emoji: '表情符号', color: '颜色', create: '创建',
    categories: '论坛分类', all: '全部', deleteCategory: '删除分类 {{name}}', emptyFirst: '请先清空该分类再删除', deleteNamed: '删除 {{name}}',
    topicPublished: '主题已发布', publishFailed: '无法发布', newTopic: '新主题', category: '分类', title: '标题', topicBody: '主题内容', publish: '发布',
    replyFailed: '无法回复', pinned: '已置顶', locked: '已锁定', by: '作者：<author />', replies: '回复', loading: '加载中…',
    noReplies: '暂无回复 — 来做第一个回复的人吧。', lockedNotice: '此主题已锁定 — 无法再回复。', yourReply: '你的回复', reply: '回复',
    categoryDeleted: '分类已删除', deleteFailed: '无法删除', search: '搜索主题', noMatch: '没有匹配的主题', noTopics: '暂无主题',
    noTopicsHint: '来发起第一个讨论吧 — 点击“新主题”。', replyCount_one: '{{count}} 条回复', replyCount_other: '{{count}} 条回复', lastReply: '最后：{{when}}', pagerLabel: '个主题',
    form: {
      slugShort: '短标识至少需要 2 个字符。', slugLong: '短标识过长（最多 64 个字符）。', slugChars: '短标识只能包含 a-z、0-9、连字符和下划线。',
      nameRequired: '名称为必填项。', nameLong: '名称不能超过 128 个字符。', emojiLong: '表情符号最多 8 个字符。', colorInvalid: '颜色无效（应为 #RGB 或 #RRGGBB）。',
    },
    editor: {
      noReceived: '没有收到的表情。', noOwn: '没有自定义表情。可在 设置 → 表情 中添加。', noMatch: '没有匹配的表情。', mine: '我的', received: '收到的',
      searchEmoticon: '搜索表情', reset: '重置', colour: '文字颜色', highlight: '高亮', link: '链接', image: '图片（URL）', video: '视频（YouTube/Twitch）', emoticons: '表情',
      toolbar: '格式', bold: '粗体', italic: '斜体', underline: '下划线', strike: '删除线', heading: '标题 {{level}}', bulletList: '项目符号列表', orderedList: '编号列表', table: '插入表格',
      addColumn: '+列', addRow: '+行', deleteColumn: '-列', deleteRow: '-行', deleteTable: '×表格',
      linkAddress: '链接地址', imageAddress: '图片地址', videoAddress: '视频地址', placeholder: '输入你的消息…',
    },
  },
};
