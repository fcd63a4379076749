import type { fr } from './fr';

export const pt: typeof fr = {
  groupEvents: {
    category: { meetup: 'Encontro', tournament: 'Torneio', 'watch-party': 'Watch party', stream: 'Stream', association: 'Associação' },
    answer: { accepted: 'Eu vou', maybe: 'Talvez', declined: 'Não' },
    form: { titleMissing: 'Dá-lhe um título.', startMissing: 'Escolhe uma data de início.', startInvalid: 'Data de início inválida.', signIn: 'Inicia sessão.', title: 'Título', start: 'Início', type: 'Tipo', place: 'Local', description: 'Descrição' },
    created: 'Evento criado', newEvent: 'Novo evento', create: 'Criar', confirmed_one: '{{count}} confirmado', confirmed_other: '{{count}} confirmados', by: 'por {{name}}', yourAnswer: 'A tua resposta',
    answerFailed: 'Não foi possível responder', title: 'Eventos', loadFailed: 'Não foi possível carregar', loading: 'A carregar…', none: 'Nenhum evento próximo',
    noneHint: 'Cria o primeiro evento do grupo — vai aparecer no calendário e lembrar os membros no próprio dia.', reminderTitle: 'Hoje: {{title}}',
  },
};
