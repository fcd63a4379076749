import type { fr } from './fr';

export const es: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'Los pagos aún no están activados en el servidor.',
      db_unavailable: 'Servicio de pago no disponible, inténtalo más tarde.',
      bad_creator: 'Creador no válido.',
      cannot_pay_self: 'No puedes hacerte una donación a ti mismo.',
      bad_amount: 'Importe no válido (mín. 1 €, máx. 5000 €).',
      bad_currency: 'Moneda no admitida (solo euros).',
      creator_not_found: 'No se encuentra a este creador.',
      missing_token: 'Debes iniciar sesión para donar.',
      invalid_token: 'Sesión caducada, vuelve a iniciar sesión.',
      stripe_error: 'Stripe rechazó la solicitud, inténtalo más tarde.',
      bad_tier: 'Plan de suscripción no válido.',
      user_not_found: 'Cuenta no encontrada, vuelve a iniciar sesión.',
      owner_no_sub: 'Esta cuenta no puede suscribirse.',
      already_subscribed: 'Ya estás suscrito a este plan.',
      no_subscription: 'Ninguna suscripción activa que cancelar.',
      forbidden: 'Acción reservada al administrador.',
      bad_payout: 'Solicitud de pago no válida.',
      payout_not_found: 'Solicitud de pago no encontrada.',
      not_stripe_payout: 'Esta solicitud no es un pago de Stripe.',
      already_processed: 'Este pago ya se ha tramitado.',
      no_connected_account: 'El creador no tiene una cuenta de Stripe conectada.',
      account_not_ready: 'La cuenta de Stripe del creador aún no está validada.',
    },
    unexpected: 'Error inesperado ({{code}}).',
    unreachable: 'Servidor de pago inaccesible — comprueba tu conexión.',
    insecure: 'Servidor de pago no seguro: se necesita una dirección https.',
    stripeDetail: 'Detalle de Stripe: {{detail}}',
  },
};
