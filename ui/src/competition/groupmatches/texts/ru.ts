export const ru = {
  groupMatchmaking: {
    title: 'Матчмейкинг группы',
    total: 'Всего матчей',
    live: 'Идут',
    ended: 'Завершены',
    disputed: 'Оспорены',
    recent: 'Последние матчи',
    loading: 'Загрузка…',
    failed: 'История матчей недоступна',
    noSession: 'Сессия истекла, войди снова.',
  },
};
