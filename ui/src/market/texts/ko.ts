import type { fr } from './fr';

export const ko: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: '서버에서 아직 결제가 켜져 있지 않아요.',
      db_unavailable: '결제 서비스를 쓸 수 없어요. 나중에 다시 시도하세요.',
      bad_creator: '크리에이터가 올바르지 않아요.',
      cannot_pay_self: '자신에게는 후원할 수 없어요.',
      bad_amount: '금액이 올바르지 않아요(최소 1 €, 최대 5000 €).',
      bad_currency: '지원하지 않는 통화예요(유로만).',
      creator_not_found: '이 크리에이터를 찾을 수 없어요.',
      missing_token: '후원하려면 로그인해야 해요.',
      invalid_token: '세션이 만료됐어요. 다시 로그인하세요.',
      stripe_error: 'Stripe가 요청을 거절했어요. 나중에 다시 시도하세요.',
      bad_tier: '구독 요금제가 올바르지 않아요.',
      user_not_found: '계정을 찾을 수 없어요. 다시 로그인하세요.',
      owner_no_sub: '이 계정은 구독할 수 없어요.',
      already_subscribed: '이미 이 요금제를 구독 중이에요.',
      no_subscription: '해지할 활성 구독이 없어요.',
      forbidden: '관리자만 할 수 있는 작업이에요.',
      bad_payout: '정산 요청이 올바르지 않아요.',
      payout_not_found: '정산 요청을 찾을 수 없어요.',
      not_stripe_payout: '이 요청은 Stripe 정산이 아니에요.',
      already_processed: '이 정산은 이미 처리됐어요.',
      no_connected_account: '크리에이터에게 연결된 Stripe 계정이 없어요.',
      account_not_ready: '크리에이터의 Stripe 계정이 아직 승인되지 않았어요.',
    },
    unexpected: '예상치 못한 오류({{code}}).',
    unreachable: '결제 서버에 연결할 수 없어요 — 연결을 확인하세요.',
    insecure: '결제 서버가 안전하지 않아요: https 주소가 필요해요.',
    stripeDetail: 'Stripe 세부 정보: {{detail}}',
  },
};
