import type { fr } from './fr';

export const pt: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Proprietário', admin: 'Admin', moderator: 'Moderador', member: 'Membro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Sobrepõe-se a todas as permissões' }, manageRoles: { label: 'Gerir funções', help: 'Criar / alterar / atribuir funções' },
      manageChannels: { label: 'Gerir canais', help: 'Criar / mudar o nome / eliminar canais' }, manageServer: { label: 'Gerir servidor', help: 'Alterar a configuração RCON de um canal dedicado' },
      console: { label: 'Ver consola', help: 'Abrir a consola RCON em direto (leitura/comandos)' }, kick: { label: 'Expulsar', help: 'Expulsar um membro da partida' },
      write: { label: 'Escrever', help: 'Enviar mensagens nos canais de texto' }, speak: { label: 'Falar', help: 'Falar nos canais de voz' },
    },
    cap: { can_view: 'Ver', can_send: 'Escrever', can_voice: 'Voz', can_stream: 'Transmitir' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membro', custom: 'Personalizado', title: 'Nível Qu3nzo (membro da partida)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Atualização recusada', role: 'Função', restricted: 'restrito', hostKeepsAdmin: 'O anfitrião tem de manter ADMIN', title: 'Permissões — #{{name}}',
    hint: 'Predefinição = toda a gente. Marca uma ou mais funções para uma capacidade → só quem as tiver terá acesso. Owner, admin e «Gerir canais» passam sempre.',
    noRoles: 'Nenhuma função. Cria funções no separador «Funções» para restringir o acesso.',
  },
};
