import type { fr } from './fr';

export const zh: typeof fr = {
  partyChat: {
    defaultChannel: { general: '综合', generalVoice: '综合语音', generalStream: '综合直播' },
    kind: { hybrid: '房间', text: '文字', voice: '语音', stream: '直播', dedicated: '专用', system: '系统' },
    swatch: {
      auto: '自动', blanc: '白色', argent: '银色', doux: '柔和', faible: '浅淡', hot: '热烈', rouge: '红色', rose: '粉色', magenta: '品红', orange: '橙色', or: '金色', jaune: '黄色',
      lime: '青柠', acide: '荧光', menthe: '薄荷', teal: '青绿', cyan: '青色', glace: '冰蓝', royal: '宝蓝', indigo: '靛蓝', violet: '紫罗兰', mauve: '淡紫', aucun: '无', bleu: '蓝色',
      vert: '绿色', ardoise: '石板灰',
    },
    tooLong: '消息过长（最多 {{max}} 个字符）', writeForbidden: '此房间不允许发言', sendRefused: '发送被拒绝', deleteAsk: '删除这条消息？',
    deleteRefused: '删除被拒绝', empty: '暂无消息 — 来做第一个发言的人吧。', reportTitle: '举报消息', editRefused: '修改被拒绝', edited: '（已编辑）',
    replyMessage: '消息', replyDeleted: '已删除的消息', deleted: '消息已删除。', reply: '回复', edit: '编辑', delete: '删除', report: '举报',
    composer: {
      readFailed: '无法读取', linkPrompt: '链接地址', notImage: '不支持的文件（需要图片）', signedOut: '未登录', emptyAnswer: '空响应',
      uploadRefused: '图片上传被拒绝', replyingTo: '回复 <name>{{name}}</name>', cancelReply: '取消回复', toolbar: '格式', bold: '粗体（Ctrl/Cmd+B）',
      italic: '斜体（Ctrl/Cmd+I）', underline: '下划线（Ctrl/Cmd+U）', colour: '文字颜色', highlight: '高亮', link: '链接（Ctrl/Cmd+K）', emoji: '插入表情',
      image: '图片', message: '消息', placeholder: '输入消息…', send: '发送', tooLong: '过长（HTML 最多 {{max}} 个字符）',
    },
  },
};
