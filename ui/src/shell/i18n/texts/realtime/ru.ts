export const ru = {
  updateDialog: {
    title: 'Доступно обновление',
    version: 'Qu3nzo v{{version}}',
    notes: 'Что нового',
    downloading: 'Идёт загрузка…',
    install: 'Установить и перезапустить',
    downloadApk: 'Скачать APK',
    installing: 'Установка…',
    later: 'Позже',
  },
  nudge: {
    received: '⚡ Встряска от {{name}}!',
    receivedHint: 'Кто-то хочет привлечь твоё внимание.',
  },
};
