import type { fr } from './fr';

export const ru: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Общее', aide: 'Помощь', bugs: 'Ошибки', suggestions: 'Предложения' },
    categoryCreated: 'Категория создана', newCategory: 'Новая категория', slug: 'Слаг', slugExample: 'tournaments_2024', name: 'Название', emoji: 'Эмодзи', color: 'Цвет', create: 'Создать',
    categories: 'Категории форума', all: 'Все', deleteCategory: 'Удалить категорию {{name}}', emptyFirst: 'Очисти категорию перед удалением', deleteNamed: 'Удалить {{name}}',
    topicPublished: 'Тема опубликована', publishFailed: 'Не удалось опубликовать', newTopic: 'Новая тема', category: 'Категория', title: 'Заголовок', topicBody: 'Сообщение темы', publish: 'Опубликовать',
    replyFailed: 'Не удалось ответить', pinned: 'Закреплено', locked: 'Закрыто', by: 'автор: <author />', replies: 'Ответы', loading: 'Загрузка…',
    noReplies: 'Ответов пока нет — ответь первым.', lockedNotice: 'Эта тема закрыта — новые ответы невозможны.', yourReply: 'Твой ответ', reply: 'Ответить',
    categoryDeleted: 'Категория удалена', deleteFailed: 'Не удалось удалить', search: 'Искать тему', noMatch: 'Нет подходящих тем', noTopics: 'Тем нет',
    noTopicsHint: 'Начни обсуждение первым — нажми «Новая тема».', replyCount_one: '{{count}} ответ', replyCount_other: 'Ответов: {{count}}', lastReply: 'последний: {{when}}', pagerLabel: 'тем',
    form: {
      slugShort: 'Слаг должен содержать не менее 2 символов.', slugLong: 'Слишком длинный слаг (не более 64 символов).', slugChars: 'Слаг: только a-z, 0-9, дефисы и подчёркивания.',
      nameRequired: 'Название обязательно.', nameLong: 'Название не может быть длиннее 128 символов.', emojiLong: 'Эмодзи — не более 8 символов.', colorInvalid: 'Неверный цвет (ожидается #RGB или #RRGGBB).',
    },
    editor: {
      noReceived: 'Полученных смайлов нет.', noOwn: 'Своих смайлов нет. Добавь их в Настройки → Смайлы.', noMatch: 'Подходящих смайлов нет.', mine: 'Мои', received: 'Полученные',
      searchEmoticon: 'Искать смайл', reset: 'Сбросить', colour: 'Цвет текста', highlight: 'Выделить', link: 'Ссылка', image: 'Изображение (URL)', video: 'Видео (YouTube/Twitch)', emoticons: 'Смайлы',
      toolbar: 'Форматирование', bold: 'Жирный', italic: 'Курсив', underline: 'Подчёркнутый', strike: 'Зачёркнутый', heading: 'Заголовок {{level}}', bulletList: 'Маркированный список', orderedList: 'Нумерованный список', table: 'Вставить таблицу',
      addColumn: '+столбец', addRow: '+строка', deleteColumn: '-столбец', deleteRow: '-строка', deleteTable: '×таблица',
      linkAddress: 'Адрес ссылки', imageAddress: 'Адрес изображения', videoAddress: 'Адрес видео', placeholder: 'Напиши сообщение…',
    },
  },
};
