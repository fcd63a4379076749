import type { fr } from './fr';

export const pt: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Os pagamentos ainda não estão ativados no servidor.',
      db_unavailable: 'Serviço de pagamento indisponível, tente de novo mais tarde.',
      bad_creator: 'Criador inválido.',
      cannot_pay_self: 'Você não pode fazer uma doação para si mesmo.',
      bad_amount: 'Valor inválido (mín. 1 €, máx. 5000 €).',
      bad_currency: 'Moeda não suportada (somente euro).',
      creator_not_found: 'Este criador não foi encontrado.',
      missing_token: 'Você precisa estar conectado para doar.',
      invalid_token: 'Sessão expirada, entre de novo.',
      stripe_error: 'O Stripe recusou a solicitação, tente de novo mais tarde.',
      bad_tier: 'Plano de assinatura inválido.',
      user_not_found: 'Conta não encontrada, entre de novo.',
      owner_no_sub: 'Esta conta não pode assinar.',
      already_subscribed: 'Você já assina este plano.',
      no_subscription: 'Nenhuma assinatura ativa para cancelar.',
      forbidden: 'Ação reservada ao administrador.',
      bad_payout: 'Pedido de repasse inválido.',
      payout_not_found: 'Pedido de repasse não encontrado.',
      not_stripe_payout: 'Este pedido não é um repasse do Stripe.',
      already_processed: 'Este repasse já foi processado.',
      no_connected_account: 'O criador não tem uma conta Stripe conectada.',
      account_not_ready: 'A conta Stripe do criador ainda não foi validada.',
    },
    unexpected: 'Erro inesperado ({{code}}).',
    unreachable: 'Servidor de pagamento inacessível — verifique sua conexão.',
    insecure: 'Servidor de pagamento não seguro: é preciso um endereço https.',
    stripeDetail: 'Detalhe do Stripe: {{detail}}',
  },
};
