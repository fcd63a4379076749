import type { fr } from './fr';

export const zh: typeof fr = {
  groupEvents: {
    category: { meetup: '聚会', tournament: '比赛', 'watch-party': '一起看', stream: '直播', association: '社团' },
    answer: { accepted: '我会去', maybe: '可能', declined: '不去' },
    form: { titleMissing: '请填写标题。', startMissing: '请选择开始日期。', startInvalid: '开始日期无效。', signIn: '请登录。', title: '标题', start: '开始', type: '类型', place: '地点', description: '描述' },
    created: '活动已创建', newEvent: '新活动', create: '创建', confirmed_one: '{{count}} 人已确认', confirmed_other: '{{count}} 人已确认', by: '发起人：{{name}}', yourAnswer: '你的回复',
    answerFailed: '无法回复', title: '活动', loadFailed: '无法加载', loading: '加载中…', none: '暂无即将开始的活动',
    noneHint: '创建群组的第一个活动 — 它会显示在日历中，并在当天提醒成员。', reminderTitle: '今天：{{title}}',
  },
};
