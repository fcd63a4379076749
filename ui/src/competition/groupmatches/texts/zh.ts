export const zh = {
  groupMatchmaking: {
    title: '群组匹配',
    total: '比赛总数',
    live: '进行中',
    ended: '已结束',
    disputed: '有争议',
    recent: '最近比赛',
    loading: '加载中…',
    failed: '比赛历史不可用',
    noSession: '会话已过期，请重新登录。',
  },
};
