import type { fr } from './fr';

export const es: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Propietario', admin: 'Admin', moderator: 'Moderador', member: 'Miembro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Anula todos los permisos' }, manageRoles: { label: 'Gestionar roles', help: 'Crear / modificar / asignar roles' },
      manageChannels: { label: 'Gestionar canales', help: 'Crear / renombrar / eliminar canales' }, manageServer: { label: 'Gestionar servidor', help: 'Modificar la configuración RCON de un canal dedicado' },
      console: { label: 'Ver consola', help: 'Abrir la consola RCON en directo (lectura/comandos)' }, kick: { label: 'Expulsar', help: 'Echar a un miembro de la partida' },
      write: { label: 'Escribir', help: 'Enviar mensajes en los canales de texto' }, speak: { label: 'Hablar', help: 'Hablar en los canales de voz' },
    },
    cap: { can_view: 'Ver', can_send: 'Escribir', can_voice: 'Voz', can_stream: 'Emitir' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Miembro', custom: 'Personalizado', title: 'Rango Qu3nzo (miembro de la partida)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Actualización rechazada', role: 'Rol', restricted: 'restringido', hostKeepsAdmin: 'El anfitrión debe conservar ADMIN', title: 'Permisos — #{{name}}',
    hint: 'Por defecto = todo el mundo. Marca uno o varios roles para una capacidad → solo quienes los tengan podrán usarla. Owner, admin y «Gestionar canales» siempre pasan.',
    noRoles: 'Ningún rol. Crea roles en la pestaña «Roles» para restringir el acceso.',
  },
};
