import type { fr } from './fr';

export const pt: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Geral', aide: 'Ajuda', bugs: 'Erros', suggestions: 'Sugestões' },
    categoryCreated: 'Categoria criada', newCategory: 'Nova categoria', slug: 'Slug', slugExample: 'torneios_2024', name: 'Nome', emoji: 'Emoji', color: 'Cor', create: 'Criar',
    categories: 'Categorias do fórum', all: 'Todos', deleteCategory: 'Eliminar a categoria {{name}}', emptyFirst: 'Esvazia a categoria antes de a eliminar', deleteNamed: 'Eliminar {{name}}',
    topicPublished: 'Tópico publicado', publishFailed: 'Não foi possível publicar', newTopic: 'Novo tópico', category: 'Categoria', title: 'Título', topicBody: 'Mensagem do tópico', publish: 'Publicar',
    replyFailed: 'Não foi possível responder', pinned: 'Fixado', locked: 'Bloqueado', by: 'por <author />', replies: 'Respostas', loading: 'A carregar…',
    noReplies: 'Ainda sem respostas — sê o primeiro a responder.', lockedNotice: 'Este tópico está bloqueado — não são possíveis novas respostas.', yourReply: 'A tua resposta', reply: 'Responder',
    categoryDeleted: 'Categoria eliminada', deleteFailed: 'Não foi possível eliminar', search: 'Procurar um tópico', noMatch: 'Nenhum tópico corresponde', noTopics: 'Nenhum tópico',
    noTopicsHint: 'Sê o primeiro a iniciar uma discussão — clica em «Novo tópico».', replyCount_one: '{{count}} resposta', replyCount_other: '{{count}} respostas', lastReply: 'última: {{when}}', pagerLabel: 'tópico(s)',
    form: {
      slugShort: 'O slug deve ter pelo menos 2 caracteres.', slugLong: 'Slug demasiado longo (máx. 64 caracteres).', slugChars: 'Slug: apenas a-z, 0-9, hífenes e sublinhados.',
      nameRequired: 'O nome é obrigatório.', nameLong: 'O nome não pode exceder 128 caracteres.', emojiLong: 'O emoji tem no máximo 8 caracteres.', colorInvalid: 'Cor inválida (esperado #RGB ou #RRGGBB).',
    },
    editor: {
      noReceived: 'Nenhum emoticon recebido.', noOwn: 'Nenhum emoticon próprio. Adiciona-os em Definições → Emoticons.', noMatch: 'Nenhum emoticon corresponde.', mine: 'Meus', received: 'Recebidos',
      searchEmoticon: 'Procurar um emoticon', reset: 'Repor', colour: 'Cor do texto', highlight: 'Realçar', link: 'Ligação', image: 'Imagem (URL)', video: 'Vídeo (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatação', bold: 'Negrito', italic: 'Itálico', underline: 'Sublinhado', strike: 'Rasurado', heading: 'Título {{level}}', bulletList: 'Lista com marcas', orderedList: 'Lista numerada', table: 'Inserir uma tabela',
      addColumn: '+col', addRow: '+linha', deleteColumn: '-col', deleteRow: '-linha', deleteTable: '×tabela',
      linkAddress: 'Endereço da ligação', imageAddress: 'Endereço da imagem', videoAddress: 'Endereço do vídeo', placeholder: 'Escreve a tua mensagem…',
    },
  },
};
