import type { fr } from './fr';

export const en: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Payments are not turned on on the server yet.',
      db_unavailable: 'Payment service unavailable, try again later.',
      bad_creator: 'Invalid creator.',
      cannot_pay_self: 'You cannot donate to yourself.',
      bad_amount: 'Invalid amount (€1 min, €5000 max).',
      bad_currency: 'Currency not supported (euro only).',
      creator_not_found: 'This creator cannot be found.',
      missing_token: 'You must be signed in to donate.',
      invalid_token: 'Session expired, sign in again.',
      stripe_error: 'Stripe refused the request, try again later.',
      bad_tier: 'Invalid subscription plan.',
      user_not_found: 'Account not found, sign in again.',
      owner_no_sub: 'This account cannot subscribe.',
      already_subscribed: 'You already subscribe to this plan.',
      no_subscription: 'No active subscription to cancel.',
      forbidden: 'Only the administrator can do this.',
      bad_payout: 'Invalid payout request.',
      payout_not_found: 'Payout request not found.',
      not_stripe_payout: 'This request is not a Stripe payout.',
      already_processed: 'This payout has already been handled.',
      no_connected_account: 'The creator has no connected Stripe account.',
      account_not_ready: 'The creator’s Stripe account is not validated yet.',
    },
    unexpected: 'Unexpected error ({{code}}).',
    unreachable: 'Payment server unreachable — check your connection.',
    insecure: 'Payment server not secure: an https address is required.',
    stripeDetail: 'Stripe detail: {{detail}}',
  },
};
