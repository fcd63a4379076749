import type { fr } from './fr';

export const es: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Ofertas no disponibles', applied: 'Candidatura enviada', applyFailed: 'No se pudo enviar la candidatura', applyTo: 'Postularse: {{title}}', apply: 'Postularse',
    message: 'Mensaje (opcional)', send: 'Enviar', closed: 'Cerrada', title: 'Reclutamiento', hasApplied: 'Postulado', titleRequired: 'Se necesita un título', published: 'Oferta publicada',
    newOfferTitle: 'Nueva oferta de reclutamiento', offerTitle: 'Título', role: 'Rol buscado', description: 'Descripción', publish: 'Publicar',
    applicationsUnavailable: 'Candidaturas no disponibles', accepted: 'Candidato aceptado', refused: 'Candidatura rechazada', decideFailed: 'No se pudo decidir', offerClosed: 'Oferta cerrada',
    closeFailed: 'No se pudo cerrar', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidaturas', close: 'Cerrar', noApplications: 'Ninguna candidatura pendiente.',
    accept: 'Aceptar', refuse: 'Rechazar', signIn: 'Inicia sesión', signInHint: 'El reclutamiento requiere una sesión activa.', newOffer: 'Nueva oferta', loading: 'Cargando…',
    none: 'Ninguna oferta de reclutamiento',
  },
};
