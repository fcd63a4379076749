import type { fr } from './fr';

export const es: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Alertas',
        overlay: 'Overlay de alertas activo',
        simulate: 'Simular',
        random: 'Aleatoria',
        clear: 'Vaciar la cola ({{n}})',
        edit: 'Editar las alertas',
      },
      editor: {
        title: 'Editar las alertas',
        kinds: 'Tipos de alerta',
        titleField: 'Título',
        subtitleField: 'Subtítulo',
        tokens: 'Insertar:',
        accent: 'Color',
        emoji: 'Emoji',
        emoticon: 'Emoticono',
        sound: 'Elegir un sonido',
        soundDialog: 'Elegir un sonido de alerta (≤ 5 s)',
        play: 'Escuchar',
        noSound: 'Sin sonido',
        tooLong: 'Sonido demasiado largo',
        tooLongBody: '{{d}} s — el límite es de 5 s.',
        soundFailed: 'Sonido ilegible',
        unreadable: 'Archivo de audio ilegible.',
        cost: 'El primer cambio de este tipo cuesta {{cost}} gemas.',
        free: 'Tipo personalizado: los cambios son gratuitos.',
        shortTitle: 'Saldo insuficiente',
        short: 'Saldo insuficiente: personalizar esta alerta cuesta {{cost}} gemas (tienes {{balance}}).',
        reset: 'Restablecer este tipo',
      },
      kinds: {
        follow: 'Nuevo seguidor',
        sub: 'Suscripción',
        raid: 'Raid',
        tip: 'Propina de la comunidad',
      },
      titles: {
        follow: '¡{{user}} te sigue!',
        sub: '¡{{user}} se suscribe!',
        raid: '¡Raid de {{user}}!',
        tip: '{{user}} envía {{amount}} gemas',
      },
      subtitles: {
        follow: 'Bienvenido a la quènzo.',
        subMonths: '{{amount}} meses acumulados',
        subFirst: 'Primer mes — ¡Gracias!',
        raid: 'Llegan {{amount}} espectadores',
        raidNone: '¡Bienvenidos todos!',
        tip: '¡Gracias por el empujón!',
      },
    },
  },
};
