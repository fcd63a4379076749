import type { fr } from './fr';

export const es: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'general', generalVoice: 'Voz general', generalStream: 'Stream general' },
    kind: { hybrid: 'Sala', text: 'Texto', voice: 'Voz', stream: 'Stream', dedicated: 'Dedicado', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Blanco', argent: 'Plata', doux: 'Suave', faible: 'Tenue', hot: 'Intenso', rouge: 'Rojo', rose: 'Rosa', magenta: 'Magenta', orange: 'Naranja', or: 'Oro', jaune: 'Amarillo',
      lime: 'Lima', acide: 'Ácido', menthe: 'Menta', teal: 'Verde azulado', cyan: 'Cian', glace: 'Hielo', royal: 'Real', indigo: 'Índigo', violet: 'Violeta', mauve: 'Malva', aucun: 'Ninguno', bleu: 'Azul',
      vert: 'Verde', ardoise: 'Pizarra',
    },
    tooLong: 'Mensaje demasiado largo (máx. {{max}} caracteres)', writeForbidden: 'No se permite escribir en esta sala', sendRefused: 'Envío rechazado', deleteAsk: '¿Eliminar este mensaje?',
    deleteRefused: 'Eliminación rechazada', empty: 'Ningún mensaje — sé el primero en escribir aquí.', reportTitle: 'Denunciar el mensaje', editRefused: 'Modificación rechazada', edited: '(editado)',
    replyMessage: 'mensaje', replyDeleted: 'mensaje eliminado', deleted: 'Mensaje eliminado.', reply: 'Responder', edit: 'Editar', delete: 'Eliminar', report: 'Denunciar',
    composer: {
      readFailed: 'No se pudo leer el archivo', linkPrompt: 'URL del enlace', notImage: 'Archivo no compatible (se espera una imagen)', signedOut: 'Sin sesión iniciada', emptyAnswer: 'Respuesta vacía',
      uploadRefused: 'Subida de imagen rechazada', replyingTo: 'Respuesta a <name>{{name}}</name>', cancelReply: 'Cancelar la respuesta', toolbar: 'Formato', bold: 'Negrita (Ctrl/Cmd+B)',
      italic: 'Cursiva (Ctrl/Cmd+I)', underline: 'Subrayar (Ctrl/Cmd+U)', colour: 'Color del texto', highlight: 'Resaltar', link: 'Enlace (Ctrl/Cmd+K)', emoji: 'Insertar un emoji',
      image: 'Imagen', message: 'Mensaje', placeholder: 'Escribe un mensaje…', send: 'Enviar', tooLong: 'Demasiado largo (máx. {{max}} caracteres de HTML)',
    },
  },
};
