import type { fr } from './fr';

export const ja: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'サーバーではまだ支払いが有効になっていません。',
      db_unavailable: '支払いサービスを利用できません。しばらくしてからやり直してください。',
      bad_creator: 'クリエイターが正しくありません。',
      cannot_pay_self: '自分自身には寄付できません。',
      bad_amount: '金額が正しくありません（最低 1 €、最高 5000 €）。',
      bad_currency: '対応していない通貨です（ユーロのみ）。',
      creator_not_found: 'このクリエイターが見つかりません。',
      missing_token: '寄付するにはログインが必要です。',
      invalid_token: 'セッションが切れました。もう一度ログインしてください。',
      stripe_error: 'Stripe がリクエストを拒否しました。しばらくしてからやり直してください。',
      bad_tier: 'サブスクのプランが正しくありません。',
      user_not_found: 'アカウントが見つかりません。もう一度ログインしてください。',
      owner_no_sub: 'このアカウントはサブスクに登録できません。',
      already_subscribed: 'このプランにはすでに登録しています。',
      no_subscription: '解約できる有効なサブスクはありません。',
      forbidden: '管理者だけが行える操作です。',
      bad_payout: '支払い申請が正しくありません。',
      payout_not_found: '支払い申請が見つかりません。',
      not_stripe_payout: 'この申請は Stripe の支払いではありません。',
      already_processed: 'この支払いはすでに処理済みです。',
      no_connected_account: 'クリエイターに連携済みの Stripe アカウントがありません。',
      account_not_ready: 'クリエイターの Stripe アカウントはまだ承認されていません。',
    },
    unexpected: '予期しないエラー（{{code}}）。',
    unreachable: '支払いサーバーに接続できません — 接続を確認してください。',
    insecure: '支払いサーバーが安全ではありません: https のアドレスが必要です。',
    stripeDetail: 'Stripe の詳細: {{detail}}',
  },
};
