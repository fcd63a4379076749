import type { fr } from './fr';

export const zh: typeof fr = {
  groupChannels: {
    filter: { all: '全部', text: '文字', voice: '语音', announcements: '公告' },
    surface: { chat: '聊天', voice: '语音', stream: '直播' },
    perm: { can_view: '查看', can_send: '发言', can_voice: '语音', can_stream: '直播' },
    newPosts_one: '{{count}} 条新帖子', newPosts_other: '{{count}} 条新帖子', uncategorised: '所有频道', orphanCategory: '分类 #{{id}}',
    unavailable: '频道不可用', categoryCreated: '已创建分类“{{name}}”', createRefused: '创建被拒绝', category: '分类', categoryName: '分类名称',
    loading: '正在加载频道…', groupChannels: '群组频道', back: '← 频道', typeFilter: '频道类型', search: '搜索频道', newChannel: '新频道',
    noMatch: '没有匹配的频道', noneForFilters: '没有符合这些筛选条件的频道',
    noneHint: '创建一个频道 — 文字（公告、话题）、语音（直播对局、一起看）或使用 Gaming / Stream 模板。',
    noDescription: '暂无描述。', editNamed: '编辑 {{name}}', edit: '编辑频道',
    categoryDeleted: '已删除分类“{{name}}”', deleteRefused: '删除被拒绝', moveRefused: '移动被拒绝', categories: '分类', color: '颜色', create: '创建', delete: '删除',
    channels: '频道', categoryOf: '{{name}} 的分类', noCategory: '未分类', none: '暂无频道',
    nameColour: '名称颜色', defaultColour: '默认', namePlaceholder: 'new-channel', noGroup: '未选择群组', nameShort: '频道名称太短（至少 2 个字符）',
    signedOut: '你尚未登录', created: '频道已创建', createdReady: '“{{name}}”已就绪。', createFailed: '创建失败', createTitle: '创建频道', name: '名称',
    savedAs: '将保存为：<name>{{name}}</name>', topic: '话题', type: '类型', style: '样式', edited: '频道已修改', editRefused: '修改被拒绝', save: '保存',
    emoji: '频道表情', removeEmoji: '移除表情', insertEmoji: '插入表情',
    settings: {
      updateRefused: '更新被拒绝', noCustomRoles: '没有自定义角色', role: '角色', restricted: '受限', cell: '{{perm}} — {{role}}', loadFailed: '无法加载设置',
      saved: '设置已保存', saveFailed: '无法保存', title: '频道设置 — {{name}}', surfaces: '板块', minimum: '最低等级',
      min: { minRoleRead: '阅读聊天', minRoleWrite: '在聊天中发言', minRoleVoice: '加入语音', minRoleStream: '开始直播' },
      perRole: '按角色设置权限',
      perRoleHint: '默认对所有人开放；勾选角色后，该能力仅限这些角色的成员。所有者、管理员和频道管理者始终可以通过。',
      radio: '对讲机效果', radioHint: '语音经过对讲机滤镜，按键通话的咔哒声在整个房间都能听到。',
    },
    removal: {
      warned: '警告已发布', warnFailed: '无法发布警告', deleted: '频道 #{{name}} 已删除', failed: '无法删除', title: '删除 #{{name}}',
      confirm: '永久删除', nobody: '当前没有人在。',
      present_one: '此频道中有 {{count}} 人：{{names}}', present_other: '此频道中有 {{count}} 人：{{names}}',
      warning: '警告（可选）', warningPlaceholder: '此频道即将被删除…', resend: '警告已发送 — 再次发送', post: '发布警告',
    },
    view: {
      gone: '频道已删除', goneHint: '此房间已被删除。返回列表。', signInToPost: '登录后才能发帖', loadFailed: '无法加载', loading: '加载中…',
      noPosts: '暂无帖子', noPostsHint: '来做第一个在此频道发帖的人吧。', newPost: '新帖子', restricted: '{{surface}} 受限',
      gate: '所需最低等级：<min>{{min}}</min> · 你当前的等级：<mine>{{mine}}</mine>', settings: '设置', leaveVoice: '离开语音', joinVoice: '加入语音', surfaces: '频道板块',
      allOff: '此频道的所有板块都已关闭。',
    },
  },
};
