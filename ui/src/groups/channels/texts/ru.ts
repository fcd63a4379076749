import type { fr } from './fr';

export const ru: typeof fr = {
  groupChannels: {
    filter: { all: 'Все', text: 'Текст', voice: 'Голос', announcements: 'Объявления' },
    surface: { chat: 'Чат', voice: 'Голос', stream: 'Трансляция' },
    perm: { can_view: 'Просмотр', can_send: 'Запись', can_voice: 'Голос', can_stream: 'Трансляция' },
    newPosts_one: '{{count}} новый пост', newPosts_other: 'Новых постов: {{count}}', uncategorised: 'Все каналы', orphanCategory: 'Категория #{{id}}',
    unavailable: 'Каналы недоступны', categoryCreated: 'Категория «{{name}}» создана', createRefused: 'Создание отклонено', category: 'Категория', categoryName: 'Название категории',
    loading: 'Загрузка каналов…', groupChannels: 'Каналы группы', back: '← Каналы', typeFilter: 'Тип канала', search: 'Искать канал', newChannel: 'Новый канал',
    noMatch: 'Нет подходящих каналов', noneForFilters: 'Нет каналов для этих фильтров',
    noneHint: 'Создай канал — текстовый (объявления, темы), голосовой (игры в прямом эфире, совместный просмотр) или используй шаблон Gaming / Stream.',
    noDescription: 'Нет описания.', editNamed: 'Изменить {{name}}', edit: 'Изменить канал',
    categoryDeleted: 'Категория «{{name}}» удалена', deleteRefused: 'Удаление отклонено', moveRefused: 'Перемещение отклонено', categories: 'Категории', color: 'Цвет', create: 'Создать', delete: 'Удалить',
    channels: 'Каналы', categoryOf: 'Категория {{name}}', noCategory: 'Без категории', none: 'Каналов нет',
    nameColour: 'Цвет названия', defaultColour: 'По умолчанию', namePlaceholder: 'new-channel', noGroup: 'Группа не выбрана', nameShort: 'Слишком короткое название канала (минимум 2 символа)',
    signedOut: 'Ты не вошёл в аккаунт', created: 'Канал создан', createdReady: '«{{name}}» готов.', createFailed: 'Не удалось создать', createTitle: 'Создать канал', name: 'Название',
    savedAs: 'Будет сохранено как: <name>{{name}}</name>', topic: 'Тема', type: 'Тип', style: 'Стиль', edited: 'Канал изменён', editRefused: 'Изменение отклонено', save: 'Сохранить',
    emoji: 'Эмодзи канала', removeEmoji: 'Убрать эмодзи', insertEmoji: 'Вставить эмодзи',
    settings: {
      updateRefused: 'Обновление отклонено', noCustomRoles: 'Нет собственных ролей', role: 'Роль', restricted: 'ограничено', cell: '{{perm}} — {{role}}', loadFailed: 'Не удалось загрузить настройки',
      saved: 'Настройки сохранены', saveFailed: 'Не удалось сохранить', title: 'Настройки канала — {{name}}', surfaces: 'Разделы', minimum: 'Минимальный ранг',
      min: { minRoleRead: 'Читать чат', minRoleWrite: 'Писать в чат', minRoleVoice: 'Входить в голосовой', minRoleStream: 'Запускать трансляцию' },
      perRole: 'Права по ролям',
      perRoleHint: 'По умолчанию — все; отмеченные роли оставляют возможность только своим участникам. Владелец, админы и управляющие каналами проходят всегда.',
      radio: 'Эффект рации', radioHint: 'Голоса проходят через фильтр рации, а щелчки push-to-talk слышны во всей комнате.',
    },
    removal: {
      warned: 'Предупреждение опубликовано', warnFailed: 'Не удалось опубликовать предупреждение', deleted: 'Канал #{{name}} удалён', failed: 'Не удалось удалить', title: 'Удалить #{{name}}',
      confirm: 'Удалить навсегда', nobody: 'Сейчас здесь никого нет.',
      present_one: '{{count}} человек в этом канале: {{names}}', present_other: 'Людей в этом канале: {{count}} — {{names}}',
      warning: 'Предупреждение (необязательно)', warningPlaceholder: 'Этот канал скоро будет удалён…', resend: 'Предупреждение отправлено — отправить снова', post: 'Опубликовать предупреждение',
    },
    view: {
      gone: 'Канал удалён', goneHint: 'Эта комната удалена. Возврат к списку.', signInToPost: 'Войди, чтобы публиковать', loadFailed: 'Не удалось загрузить', loading: 'Загрузка…',
      noPosts: 'Постов пока нет', noPostsHint: 'Опубликуй первым в этом канале.', newPost: 'Новый пост', restricted: 'Раздел «{{surface}}» ограничен',
      gate: 'Требуемый минимальный ранг: <min>{{min}}</min> · твой текущий ранг: <mine>{{mine}}</mine>', settings: 'Настройки', leaveVoice: 'Выйти из голосового', joinVoice: 'Войти в голосовой', surfaces: 'Разделы канала',
      allOff: 'Все разделы этого канала отключены.',
    },
  },
};
