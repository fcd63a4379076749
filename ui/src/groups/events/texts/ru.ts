import type { fr } from './fr';

export const ru: typeof fr = {
  groupEvents: {
    category: { meetup: 'Встреча', tournament: 'Турнир', 'watch-party': 'Совместный просмотр', stream: 'Трансляция', association: 'Объединение' },
    answer: { accepted: 'Приду', maybe: 'Возможно', declined: 'Нет' },
    form: { titleMissing: 'Укажи название.', startMissing: 'Выбери дату начала.', startInvalid: 'Неверная дата начала.', signIn: 'Войди в аккаунт.', title: 'Название', start: 'Начало', type: 'Тип', place: 'Место', description: 'Описание' },
    created: 'Событие создано', newEvent: 'Новое событие', create: 'Создать', confirmed_one: '{{count}} подтвердил', confirmed_other: 'Подтвердили: {{count}}', by: 'организатор: {{name}}', yourAnswer: 'Твой ответ',
    answerFailed: 'Не удалось ответить', title: 'События', loadFailed: 'Не удалось загрузить', loading: 'Загрузка…', none: 'Нет предстоящих событий',
    noneHint: 'Создай первое событие группы — оно появится в календаре и напомнит участникам в тот же день.', reminderTitle: 'Сегодня: {{title}}',
  },
};
