import type { fr } from './fr';

export const ru: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Вакансии недоступны', applied: 'Заявка отправлена', applyFailed: 'Не удалось подать заявку', applyTo: 'Откликнуться: {{title}}', apply: 'Откликнуться',
    message: 'Сообщение (необязательно)', send: 'Отправить', closed: 'Закрыта', title: 'Набор', hasApplied: 'Заявка подана', titleRequired: 'Нужно название', published: 'Вакансия опубликована',
    newOfferTitle: 'Новая вакансия', offerTitle: 'Название', role: 'Нужная роль', description: 'Описание', publish: 'Опубликовать',
    applicationsUnavailable: 'Заявки недоступны', accepted: 'Кандидат принят', refused: 'Заявка отклонена', decideFailed: 'Не удалось принять решение', offerClosed: 'Вакансия закрыта',
    closeFailed: 'Не удалось закрыть', applications_one: '{{count}} заявка', applications_other: 'Заявок: {{count}}', close: 'Закрыть', noApplications: 'Нет ожидающих заявок.',
    accept: 'Принять', refuse: 'Отклонить', signIn: 'Войди в аккаунт', signInHint: 'Для набора нужен вход в аккаунт.', newOffer: 'Новая вакансия', loading: 'Загрузка…',
    none: 'Вакансий нет',
  },
};
