import type { fr } from './fr';

export const pt: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Alertas',
        overlay: 'Overlay de alertas ativo',
        simulate: 'Simular',
        random: 'Aleatório',
        clear: 'Limpar a fila ({{n}})',
        edit: 'Editar os alertas',
      },
      editor: {
        title: 'Editar os alertas',
        kinds: 'Tipos de alerta',
        titleField: 'Título',
        subtitleField: 'Subtítulo',
        tokens: 'Inserir:',
        accent: 'Cor',
        emoji: 'Emoji',
        emoticon: 'Emoticon',
        sound: 'Escolher um som',
        soundDialog: 'Escolher um som de alerta (≤ 5 s)',
        play: 'Ouvir',
        noSound: 'Sem som',
        tooLong: 'Som demasiado longo',
        tooLongBody: '{{d}} s — o limite é de 5 s.',
        soundFailed: 'Som ilegível',
        unreadable: 'Ficheiro de áudio ilegível.',
        cost: 'A primeira alteração deste tipo custa {{cost}} gemas.',
        free: 'Tipo personalizado: as alterações são gratuitas.',
        shortTitle: 'Saldo insuficiente',
        short: 'Saldo insuficiente: personalizar este alerta custa {{cost}} gemas (tens {{balance}}).',
        reset: 'Repor este tipo',
      },
      kinds: {
        follow: 'Novo seguidor',
        sub: 'Subscrição',
        raid: 'Raid',
        tip: 'Gorjeta da comunidade',
      },
      titles: {
        follow: '{{user}} está a seguir-te!',
        sub: '{{user}} subscreveu!',
        raid: 'Raid de {{user}}!',
        tip: '{{user}} envia {{amount}} gemas',
      },
      subtitles: {
        follow: 'Bem-vindo à quènzo.',
        subMonths: '{{amount}} meses acumulados',
        subFirst: 'Primeiro mês — Obrigado!',
        raid: '{{amount}} espectadores a chegar',
        raidNone: 'Bem-vindos todos!',
        tip: 'Obrigado pelo impulso!',
      },
    },
  },
};
