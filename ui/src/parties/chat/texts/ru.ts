import type { fr } from './fr';

export const ru: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'общий', generalVoice: 'Общий голосовой', generalStream: 'Общая трансляция' },
    kind: { hybrid: 'Комната', text: 'Текст', voice: 'Голос', stream: 'Трансляция', dedicated: 'Выделенный', system: 'Система' },
    swatch: {
      auto: 'Авто', blanc: 'Белый', argent: 'Серебристый', doux: 'Мягкий', faible: 'Бледный', hot: 'Яркий', rouge: 'Красный', rose: 'Розовый', magenta: 'Пурпурный', orange: 'Оранжевый', or: 'Золотой', jaune: 'Жёлтый',
      lime: 'Лаймовый', acide: 'Кислотный', menthe: 'Мятный', teal: 'Бирюзовый', cyan: 'Голубой', glace: 'Ледяной', royal: 'Королевский синий', indigo: 'Индиго', violet: 'Фиолетовый', mauve: 'Лиловый', aucun: 'Нет', bleu: 'Синий',
      vert: 'Зелёный', ardoise: 'Грифельный',
    },
    tooLong: 'Слишком длинное сообщение (не более {{max}} символов)', writeForbidden: 'Писать в этой комнате нельзя', sendRefused: 'Отправка отклонена', deleteAsk: 'Удалить это сообщение?',
    deleteRefused: 'Удаление отклонено', empty: 'Сообщений нет — напиши здесь первым.', reportTitle: 'Пожаловаться на сообщение', editRefused: 'Изменение отклонено', edited: '(изменено)',
    replyMessage: 'сообщение', replyDeleted: 'удалённое сообщение', deleted: 'Сообщение удалено.', reply: 'Ответить', edit: 'Изменить', delete: 'Удалить', report: 'Пожаловаться',
    composer: {
      readFailed: 'Не удалось прочитать файл', linkPrompt: 'URL ссылки', notImage: 'Файл не поддерживается (нужно изображение)', signedOut: 'Вход не выполнен', emptyAnswer: 'Пустой ответ',
      uploadRefused: 'Загрузка изображения отклонена', replyingTo: 'Ответ для <name>{{name}}</name>', cancelReply: 'Отменить ответ', toolbar: 'Форматирование', bold: 'Жирный (Ctrl/Cmd+B)',
      italic: 'Курсив (Ctrl/Cmd+I)', underline: 'Подчеркнуть (Ctrl/Cmd+U)', colour: 'Цвет текста', highlight: 'Выделить', link: 'Ссылка (Ctrl/Cmd+K)', emoji: 'Вставить эмодзи',
      image: 'Изображение', message: 'Сообщение', placeholder: 'Напиши сообщение…', send: 'Отправить', tooLong: 'Слишком длинно (не более {{max}} символов HTML)',
    },
  },
};
