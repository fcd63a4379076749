import type { fr } from './fr';

export const es: typeof fr = {
  groupEvents: {
    category: { meetup: 'Quedada', tournament: 'Torneo', 'watch-party': 'Watch party', stream: 'Stream', association: 'Asociación' },
    answer: { accepted: 'Voy', maybe: 'Quizás', declined: 'No' },
    form: { titleMissing: 'Ponle un título.', startMissing: 'Elige una fecha de inicio.', startInvalid: 'Fecha de inicio no válida.', signIn: 'Inicia sesión.', title: 'Título', start: 'Inicio', type: 'Tipo', place: 'Lugar', description: 'Descripción' },
    created: 'Evento creado', newEvent: 'Nuevo evento', create: 'Crear', confirmed_one: '{{count}} confirmado', confirmed_other: '{{count}} confirmados', by: 'por {{name}}', yourAnswer: 'Tu respuesta',
    answerFailed: 'No se pudo responder', title: 'Eventos', loadFailed: 'No se pudo cargar', loading: 'Cargando…', none: 'Ningún evento próximo',
    noneHint: 'Crea el primer evento del grupo — aparecerá en el calendario y avisará a los miembros ese mismo día.', reminderTitle: 'Hoy: {{title}}',
  },
};
