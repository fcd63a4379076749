import type { fr } from './fr';

export const ru: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Платежи на сервере ещё не включены.',
      db_unavailable: 'Платёжный сервис недоступен, попробуй позже.',
      bad_creator: 'Неверный автор.',
      cannot_pay_self: 'Нельзя сделать пожертвование самому себе.',
      bad_amount: 'Неверная сумма (от 1 € до 5000 €).',
      bad_currency: 'Валюта не поддерживается (только евро).',
      creator_not_found: 'Этот автор не найден.',
      missing_token: 'Чтобы сделать пожертвование, нужно войти.',
      invalid_token: 'Сессия истекла, войди снова.',
      stripe_error: 'Stripe отклонил запрос, попробуй позже.',
      bad_tier: 'Неверный тариф подписки.',
      user_not_found: 'Учётная запись не найдена, войди снова.',
      owner_no_sub: 'Эта учётная запись не может оформить подписку.',
      already_subscribed: 'Ты уже подписан на этот тариф.',
      no_subscription: 'Нет активной подписки для отмены.',
      forbidden: 'Действие доступно только администратору.',
      bad_payout: 'Неверный запрос на выплату.',
      payout_not_found: 'Запрос на выплату не найден.',
      not_stripe_payout: 'Этот запрос — не выплата Stripe.',
      already_processed: 'Эта выплата уже обработана.',
      no_connected_account: 'У автора нет подключённого аккаунта Stripe.',
      account_not_ready: 'Аккаунт Stripe автора ещё не подтверждён.',
    },
    unexpected: 'Непредвиденная ошибка ({{code}}).',
    unreachable: 'Платёжный сервер недоступен — проверь подключение.',
    insecure: 'Платёжный сервер не защищён: нужен адрес https.',
    stripeDetail: 'Подробности Stripe: {{detail}}',
  },
};
