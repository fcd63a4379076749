import type { fr } from './fr';

export const es: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'General', aide: 'Ayuda', bugs: 'Errores', suggestions: 'Sugerencias' },
    categoryCreated: 'Categoría creada', newCategory: 'Nueva categoría', slug: 'Slug', slugExample: 'torneos_2024', name: 'Nombre', emoji: 'Emoji', color: 'Color', create: 'Crear',
    categories: 'Categorías del foro', all: 'Todos', deleteCategory: 'Eliminar la categoría {{name}}', emptyFirst: 'Vacía la categoría antes de eliminarla', deleteNamed: 'Eliminar {{name}}',
    topicPublished: 'Tema publicado', publishFailed: 'No se pudo publicar', newTopic: 'Nuevo tema', category: 'Categoría', title: 'Título', topicBody: 'Mensaje del tema', publish: 'Publicar',
    replyFailed: 'No se pudo responder', pinned: 'Fijado', locked: 'Bloqueado', by: 'por <author />', replies: 'Respuestas', loading: 'Cargando…',
    noReplies: 'Aún no hay respuestas — sé el primero en responder.', lockedNotice: 'Este tema está bloqueado — no se admiten nuevas respuestas.', yourReply: 'Tu respuesta', reply: 'Responder',
    categoryDeleted: 'Categoría eliminada', deleteFailed: 'No se pudo eliminar', search: 'Buscar un tema', noMatch: 'Ningún tema coincide', noTopics: 'Ningún tema',
    noTopicsHint: 'Sé el primero en abrir una discusión — haz clic en «Nuevo tema».', replyCount_one: '{{count}} respuesta', replyCount_other: '{{count}} respuestas', lastReply: 'última: {{when}}', pagerLabel: 'tema(s)',
    form: {
      slugShort: 'El slug debe tener al menos 2 caracteres.', slugLong: 'Slug demasiado largo (máx. 64 caracteres).', slugChars: 'Slug: solo a-z, 0-9, guiones y guiones bajos.',
      nameRequired: 'El nombre es obligatorio.', nameLong: 'El nombre no puede superar los 128 caracteres.', emojiLong: 'El emoji tiene como máximo 8 caracteres.', colorInvalid: 'Color no válido (se espera #RGB o #RRGGBB).',
    },
    editor: {
      noReceived: 'No has recibido emoticonos.', noOwn: 'Ningún emoticono propio. Añádelos en Ajustes → Emoticonos.', noMatch: 'Ningún emoticono coincide.', mine: 'Míos', received: 'Recibidos',
      searchEmoticon: 'Buscar un emoticono', reset: 'Restablecer', colour: 'Color del texto', highlight: 'Resaltar', link: 'Enlace', image: 'Imagen (URL)', video: 'Vídeo (YouTube/Twitch)', emoticons: 'Emoticonos',
      toolbar: 'Formato', bold: 'Negrita', italic: 'Cursiva', underline: 'Subrayado', strike: 'Tachado', heading: 'Título {{level}}', bulletList: 'Lista con viñetas', orderedList: 'Lista numerada', table: 'Insertar una tabla',
      addColumn: '+col', addRow: '+fila', deleteColumn: '-col', deleteRow: '-fila', deleteTable: '×tabla',
      linkAddress: 'Dirección del enlace', imageAddress: 'Dirección de la imagen', videoAddress: 'Dirección del vídeo', placeholder: 'Escribe tu mensaje…',
    },
  },
};
