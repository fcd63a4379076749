import type { fr } from './fr';

export const pt: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Ofertas indisponíveis', applied: 'Candidatura enviada', applyFailed: 'Não foi possível candidatar-te', applyTo: 'Candidatar-me: {{title}}', apply: 'Candidatar-me',
    message: 'Mensagem (opcional)', send: 'Enviar', closed: 'Fechada', title: 'Recrutamento', hasApplied: 'Candidatado', titleRequired: 'É preciso um título', published: 'Oferta publicada',
    newOfferTitle: 'Nova oferta de recrutamento', offerTitle: 'Título', role: 'Função procurada', description: 'Descrição', publish: 'Publicar',
    applicationsUnavailable: 'Candidaturas indisponíveis', accepted: 'Candidato aceite', refused: 'Candidatura recusada', decideFailed: 'Não foi possível decidir', offerClosed: 'Oferta fechada',
    closeFailed: 'Não foi possível fechar', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidaturas', close: 'Fechar', noApplications: 'Nenhuma candidatura pendente.',
    accept: 'Aceitar', refuse: 'Recusar', signIn: 'Inicia sessão', signInHint: 'O recrutamento exige uma sessão ativa.', newOffer: 'Nova oferta', loading: 'A carregar…',
    none: 'Nenhuma oferta de recrutamento',
  },
};
