import type { fr } from './fr';

export const es: typeof fr = {
  groupChannels: {
    filter: { all: 'Todos', text: 'Texto', voice: 'Voz', announcements: 'Anuncios' },
    surface: { chat: 'Chat', voice: 'Voz', stream: 'Stream' },
    perm: { can_view: 'Ver', can_send: 'Escribir', can_voice: 'Voz', can_stream: 'Emitir' },
    newPosts_one: '{{count}} publicación nueva', newPosts_other: '{{count}} publicaciones nuevas', uncategorised: 'Todos los canales', orphanCategory: 'Categoría #{{id}}',
    unavailable: 'Canales no disponibles', categoryCreated: 'Categoría «{{name}}» creada', createRefused: 'Creación rechazada', category: 'Categoría', categoryName: 'Nombre de la categoría',
    loading: 'Cargando canales…', groupChannels: 'Canales del grupo', back: '← Canales', typeFilter: 'Tipo de canal', search: 'Buscar un canal', newChannel: 'Nuevo canal',
    noMatch: 'Ningún canal coincide', noneForFilters: 'Ningún canal con estos filtros',
    noneHint: 'Crea un canal — de texto (anuncios, temas), de voz (partidas en directo, watch party) o usa una plantilla Gaming / Stream.',
    noDescription: 'Sin descripción.', editNamed: 'Editar {{name}}', edit: 'Editar el canal',
    categoryDeleted: 'Categoría «{{name}}» eliminada', deleteRefused: 'Eliminación rechazada', moveRefused: 'Movimiento rechazado', categories: 'Categorías', color: 'Color', create: 'Crear', delete: 'Eliminar',
    channels: 'Canales', categoryOf: 'Categoría de {{name}}', noCategory: 'Sin categoría', none: 'Ningún canal',
    nameColour: 'Color del nombre', defaultColour: 'Predeterminado', namePlaceholder: 'nuevo-canal', noGroup: 'Ningún grupo seleccionado', nameShort: 'Nombre de canal demasiado corto (mín. 2 caracteres)',
    signedOut: 'No has iniciado sesión', created: 'Canal creado', createdReady: '«{{name}}» está listo.', createFailed: 'Error al crear', createTitle: 'Crear un canal', name: 'Nombre',
    savedAs: 'Se guardará como: <name>{{name}}</name>', topic: 'Tema', type: 'Tipo', style: 'Estilo', edited: 'Canal modificado', editRefused: 'Modificación rechazada', save: 'Guardar',
    emoji: 'Emoji del canal', removeEmoji: 'Quitar el emoji', insertEmoji: 'Insertar un emoji',
    settings: {
      updateRefused: 'Actualización rechazada', noCustomRoles: 'Ningún rol personalizado', role: 'Rol', restricted: 'restringido', cell: '{{perm}} — {{role}}', loadFailed: 'No se pudieron cargar los ajustes',
      saved: 'Ajustes guardados', saveFailed: 'No se pudo guardar', title: 'Ajustes del canal — {{name}}', surfaces: 'Secciones', minimum: 'Rango mínimo',
      min: { minRoleRead: 'Leer el chat', minRoleWrite: 'Escribir en el chat', minRoleVoice: 'Unirse a la voz', minRoleStream: 'Iniciar un stream' },
      perRole: 'Permisos por rol',
      perRoleHint: 'Por defecto, todo el mundo; marcar roles reserva la capacidad a sus miembros. El propietario, los administradores y los gestores de canales siempre pasan.',
      radio: 'Efecto radio', radioHint: 'Las voces pasan por un filtro de walkie-talkie y los clics del push-to-talk se oyen en toda la sala.',
    },
    removal: {
      warned: 'Aviso publicado', warnFailed: 'No se pudo publicar el aviso', deleted: 'Canal #{{name}} eliminado', failed: 'No se pudo eliminar', title: 'Eliminar #{{name}}',
      confirm: 'Eliminar definitivamente', nobody: 'No hay nadie en este momento.',
      present_one: '{{count}} persona en este canal: {{names}}', present_other: '{{count}} personas en este canal: {{names}}',
      warning: 'Aviso (opcional)', warningPlaceholder: 'Este canal va a ser eliminado…', resend: 'Aviso enviado — reenviar', post: 'Publicar el aviso',
    },
    view: {
      gone: 'Canal eliminado', goneHint: 'Esta sala ha sido eliminada. Volviendo a la lista.', signInToPost: 'Inicia sesión para publicar', loadFailed: 'No se pudo cargar', loading: 'Cargando…',
      noPosts: 'Aún no hay publicaciones', noPostsHint: 'Sé el primero en publicar en este canal.', newPost: 'Nueva publicación', restricted: 'Sección {{surface}} restringida',
      gate: 'Rango mínimo requerido: <min>{{min}}</min> · tu rango actual: <mine>{{mine}}</mine>', settings: 'Ajustes', leaveVoice: 'Salir de la voz', joinVoice: 'Unirse a la voz', surfaces: 'Secciones del canal',
      allOff: 'Todas las secciones de este canal están desactivadas.',
    },
  },
};
