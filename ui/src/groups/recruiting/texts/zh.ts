import type { fr } from './fr';

export const zh: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '招募不可用', applied: '申请已发送', applyFailed: '无法申请', applyTo: '申请：{{title}}', apply: '申请',
    message: '留言（可选）', send: '发送', closed: '已关闭', title: '招募', hasApplied: '已申请', titleRequired: '需要填写标题', published: '招募已发布',
    newOfferTitle: '新的招募', offerTitle: '标题', role: '招募角色', description: '描述', publish: '发布',
    applicationsUnavailable: '申请不可用', accepted: '已接受申请人', refused: '已拒绝申请', decideFailed: '无法做出决定', offerClosed: '招募已关闭',
    closeFailed: '无法关闭', applications_one: '{{count}} 份申请', applications_other: '{{count}} 份申请', close: '关闭', noApplications: '没有待处理的申请。',
    accept: '接受', refuse: '拒绝', signIn: '请登录', signInHint: '招募需要有效的登录会话。', newOffer: '新招募', loading: '加载中…',
    none: '暂无招募',
  },
};
