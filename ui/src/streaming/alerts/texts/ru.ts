import type { fr } from './fr';

export const ru: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'Оповещения',
        overlay: 'Оверлей оповещений включён',
        simulate: 'Симулировать',
        random: 'Случайное',
        clear: 'Очистить очередь ({{n}})',
        edit: 'Настроить оповещения',
      },
      editor: {
        title: 'Настроить оповещения',
        kinds: 'Типы оповещений',
        titleField: 'Заголовок',
        subtitleField: 'Подзаголовок',
        tokens: 'Вставить:',
        accent: 'Цвет',
        emoji: 'Эмодзи',
        emoticon: 'Смайлик',
        sound: 'Выбрать звук',
        soundDialog: 'Выбери звук оповещения (≤ 5 с)',
        play: 'Прослушать',
        noSound: 'Без звука',
        tooLong: 'Звук слишком длинный',
        tooLongBody: '{{d}} с — предел 5 с.',
        soundFailed: 'Звук не читается',
        unreadable: 'Аудиофайл не читается.',
        cost: 'Первое изменение этого типа стоит {{cost}} самоцв.',
        free: 'Свой тип: изменения бесплатны.',
        shortTitle: 'Недостаточно средств',
        short: 'Недостаточно средств: настройка этого оповещения стоит {{cost}} самоцв. (у тебя {{balance}}).',
        reset: 'Сбросить этот тип',
      },
      kinds: {
        follow: 'Новый фолловер',
        sub: 'Подписка',
        raid: 'Рейд',
        tip: 'Чаевые от сообщества',
      },
      titles: {
        follow: '{{user}} теперь фолловер!',
        sub: '{{user}} оформляет подписку!',
        raid: 'Рейд от {{user}}!',
        tip: '{{user}} отправляет {{amount}} самоцв.',
      },
      subtitles: {
        follow: 'Добро пожаловать в Qu3nzo.',
        subMonths: 'Месяцев подряд: {{amount}}',
        subFirst: 'Первый месяц — спасибо!',
        raid: 'Врываются зрители: {{amount}}',
        raidNone: 'Всем привет!',
        tip: 'Спасибо за поддержку!',
      },
    },
  },
};
