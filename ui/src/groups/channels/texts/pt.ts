import type { fr } from './fr';

export const pt: typeof fr = {
  groupChannels: {
    filter: { all: 'Todos', text: 'Texto', voice: 'Voz', announcements: 'Anúncios' },
    surface: { chat: 'Chat', voice: 'Voz', stream: 'Stream' },
    perm: { can_view: 'Ver', can_send: 'Escrever', can_voice: 'Voz', can_stream: 'Transmitir' },
    newPosts_one: '{{count}} publicação nova', newPosts_other: '{{count}} publicações novas', uncategorised: 'Todos os canais', orphanCategory: 'Categoria #{{id}}',
    unavailable: 'Canais indisponíveis', categoryCreated: 'Categoria «{{name}}» criada', createRefused: 'Criação recusada', category: 'Categoria', categoryName: 'Nome da categoria',
    loading: 'A carregar os canais…', groupChannels: 'Canais do grupo', back: '← Canais', typeFilter: 'Tipo de canal', search: 'Procurar um canal', newChannel: 'Novo canal',
    noMatch: 'Nenhum canal corresponde', noneForFilters: 'Nenhum canal para estes filtros',
    noneHint: 'Cria um canal — de texto (anúncios, temas), de voz (partidas ao vivo, watch party) ou usa um modelo Gaming / Stream.',
    noDescription: 'Sem descrição.', editNamed: 'Editar {{name}}', edit: 'Editar o canal',
    categoryDeleted: 'Categoria «{{name}}» eliminada', deleteRefused: 'Eliminação recusada', moveRefused: 'Mudança recusada', categories: 'Categorias', color: 'Cor', create: 'Criar', delete: 'Eliminar',
    channels: 'Canais', categoryOf: 'Categoria de {{name}}', noCategory: 'Sem categoria', none: 'Nenhum canal',
    nameColour: 'Cor do nome', defaultColour: 'Predefinição', namePlaceholder: 'novo-canal', noGroup: 'Nenhum grupo selecionado', nameShort: 'Nome do canal demasiado curto (mín. 2 caracteres)',
    signedOut: 'Não tens sessão iniciada', created: 'Canal criado', createdReady: '«{{name}}» está pronto.', createFailed: 'Falha na criação', createTitle: 'Criar um canal', name: 'Nome',
    savedAs: 'Será guardado como: <name>{{name}}</name>', topic: 'Tema', type: 'Tipo', style: 'Estilo', edited: 'Canal alterado', editRefused: 'Alteração recusada', save: 'Guardar',
    emoji: 'Emoji do canal', removeEmoji: 'Remover o emoji', insertEmoji: 'Inserir um emoji',
    settings: {
      updateRefused: 'Atualização recusada', noCustomRoles: 'Nenhuma função personalizada', role: 'Função', restricted: 'restrito', cell: '{{perm}} — {{role}}', loadFailed: 'Não foi possível carregar as definições',
      saved: 'Definições guardadas', saveFailed: 'Não foi possível guardar', title: 'Definições do canal — {{name}}', surfaces: 'Secções', minimum: 'Nível mínimo',
      min: { minRoleRead: 'Ler o chat', minRoleWrite: 'Escrever no chat', minRoleVoice: 'Entrar na voz', minRoleStream: 'Iniciar um stream' },
      perRole: 'Permissões por função',
      perRoleHint: 'Por predefinição, toda a gente; marcar funções reserva a capacidade aos seus membros. O proprietário, os administradores e os gestores de canais passam sempre.',
      radio: 'Efeito rádio', radioHint: 'As vozes passam por um filtro de walkie-talkie e os cliques do push-to-talk ouvem-se em toda a sala.',
    },
    removal: {
      warned: 'Aviso publicado', warnFailed: 'Não foi possível publicar o aviso', deleted: 'Canal #{{name}} eliminado', failed: 'Não foi possível eliminar', title: 'Eliminar #{{name}}',
      confirm: 'Eliminar definitivamente', nobody: 'Ninguém presente neste momento.',
      present_one: '{{count}} pessoa neste canal: {{names}}', present_other: '{{count}} pessoas neste canal: {{names}}',
      warning: 'Aviso (opcional)', warningPlaceholder: 'Este canal vai ser eliminado…', resend: 'Aviso enviado — reenviar', post: 'Publicar o aviso',
    },
    view: {
      gone: 'Canal eliminado', goneHint: 'Esta sala foi eliminada. De volta à lista.', signInToPost: 'Inicia sessão para publicar', loadFailed: 'Não foi possível carregar', loading: 'A carregar…',
      noPosts: 'Ainda sem publicações', noPostsHint: 'Sê o primeiro a publicar neste canal.', newPost: 'Nova publicação', restricted: 'Secção {{surface}} restrita',
      gate: 'Nível mínimo exigido: <min>{{min}}</min> · o teu nível atual: <mine>{{mine}}</mine>', settings: 'Definições', leaveVoice: 'Sair da voz', joinVoice: 'Entrar na voz', surfaces: 'Secções do canal',
      allOff: 'Todas as secções deste canal estão desativadas.',
    },
  },
};
