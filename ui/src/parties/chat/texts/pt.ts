import type { fr } from './fr';

export const pt: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'geral', generalVoice: 'Voz geral', generalStream: 'Stream geral' },
    kind: { hybrid: 'Sala', text: 'Texto', voice: 'Voz', stream: 'Stream', dedicated: 'Dedicado', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Branco', argent: 'Prata', doux: 'Suave', faible: 'Ténue', hot: 'Vivo', rouge: 'Vermelho', rose: 'Rosa', magenta: 'Magenta', orange: 'Laranja', or: 'Ouro', jaune: 'Amarelo',
      lime: 'Lima', acide: 'Ácido', menthe: 'Menta', teal: 'Azul-petróleo', cyan: 'Ciano', glace: 'Gelo', royal: 'Real', indigo: 'Índigo', violet: 'Violeta', mauve: 'Malva', aucun: 'Nenhum', bleu: 'Azul',
      vert: 'Verde', ardoise: 'Ardósia',
    },
    tooLong: 'Mensagem demasiado longa (máx. {{max}} caracteres)', writeForbidden: 'Escrever não é permitido nesta sala', sendRefused: 'Envio recusado', deleteAsk: 'Eliminar esta mensagem?',
    deleteRefused: 'Eliminação recusada', empty: 'Nenhuma mensagem — sê o primeiro a escrever aqui.', reportTitle: 'Denunciar a mensagem', editRefused: 'Alteração recusada', edited: '(editado)',
    replyMessage: 'mensagem', replyDeleted: 'mensagem eliminada', deleted: 'Mensagem eliminada.', reply: 'Responder', edit: 'Editar', delete: 'Eliminar', report: 'Denunciar',
    composer: {
      readFailed: 'Não foi possível ler o ficheiro', linkPrompt: 'URL da ligação', notImage: 'Ficheiro não suportado (é esperada uma imagem)', signedOut: 'Sessão não iniciada', emptyAnswer: 'Resposta vazia',
      uploadRefused: 'Envio de imagem recusado', replyingTo: 'Resposta a <name>{{name}}</name>', cancelReply: 'Cancelar a resposta', toolbar: 'Formatação', bold: 'Negrito (Ctrl/Cmd+B)',
      italic: 'Itálico (Ctrl/Cmd+I)', underline: 'Sublinhar (Ctrl/Cmd+U)', colour: 'Cor do texto', highlight: 'Realçar', link: 'Ligação (Ctrl/Cmd+K)', emoji: 'Inserir um emoji',
      image: 'Imagem', message: 'Mensagem', placeholder: 'Escreve uma mensagem…', send: 'Enviar', tooLong: 'Demasiado longo (máx. {{max}} caracteres de HTML)',
    },
  },
};
