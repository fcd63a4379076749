export const ru = {
  profileModal: {
    title: 'Профиль пользователя',
    you: 'Это ты',
    joined: 'Участник с {{date}}',
  },
  emoticons: {
    pickerMine: 'Мои смайлики',
    pickerReceived: 'Полученные',
  },
  familySafe: {
    pin: {
      format: 'PIN должен состоять из 4 цифр',
      mismatch: 'PIN-коды не совпадают',
      locked: 'Временно заблокировано (слишком много ошибок)',
      badCurrent: 'Текущий PIN неверен',
      bad: 'Неверный PIN',
    },
  },
};
