import type { fr } from './fr';

export const zh: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: '服务器尚未启用支付。',
      db_unavailable: '支付服务不可用，请稍后重试。',
      bad_creator: '创作者无效。',
      cannot_pay_self: '你不能给自己捐赠。',
      bad_amount: '金额无效（最低 1 €，最高 5000 €）。',
      bad_currency: '不支持该货币（仅限欧元）。',
      creator_not_found: '找不到这位创作者。',
      missing_token: '你需要登录才能捐赠。',
      invalid_token: '会话已过期，请重新登录。',
      stripe_error: 'Stripe 拒绝了请求，请稍后重试。',
      bad_tier: '订阅方案无效。',
      user_not_found: '找不到账户，请重新登录。',
      owner_no_sub: '此账户无法订阅。',
      already_subscribed: '你已经订阅了这个方案。',
      no_subscription: '没有可取消的有效订阅。',
      forbidden: '仅管理员可执行此操作。',
      bad_payout: '提现申请无效。',
      payout_not_found: '找不到提现申请。',
      not_stripe_payout: '此申请不是 Stripe 提现。',
      already_processed: '这笔提现已经处理过了。',
      no_connected_account: '创作者没有关联的 Stripe 账户。',
      account_not_ready: '创作者的 Stripe 账户尚未通过验证。',
    },
    unexpected: '意外错误（{{code}}）。',
    unreachable: '无法连接支付服务器 — 请检查网络连接。',
    insecure: '支付服务器不安全：需要 https 地址。',
    stripeDetail: 'Stripe 详情：{{detail}}',
  },
};
