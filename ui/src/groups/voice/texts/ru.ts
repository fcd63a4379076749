import type { fr } from './fr';

export const ru: typeof fr = {
  groupVoice: {
    state: { deafened: 'Звук выключен', muted: 'Микрофон выключен', connected: 'Подключён' },
    connectedTo: 'Подключено к #{{name}}', joinRefused: 'Голосовое подключение отклонено', leaveFailed: 'Не удалось выйти из голосового', shareFailed: 'Не удалось поделиться.',
    micWaiting: 'Ожидание разрешения микрофона…', micReady: 'Микрофон готов. Нажми, чтобы войти в голосовой канал.', join: 'Войти в голосовой',
    micNeeded: 'Qu3nzo нужен доступ к твоему микрофону, чтобы войти в голосовой.', micEnable: 'Включить микрофон', me: 'Я', webcam: 'Веб-камера', you: 'ты', ping: '{{ms}} мс',
    report: 'Пожаловаться на слова {{name}}', controls: 'Управление голосом', unmute: 'Включить микрофон', mute: 'Выключить микрофон', undeafen: 'Включить звук', deafen: 'Выключить звук',
    cameraOff: 'Выключить камеру', cameraOn: 'Включить камеру', leave: 'Выйти из комнаты', room: 'Комната «{{name}}»', joinToTalk: 'Войди в голосовой, чтобы поговорить.',
    inRoom: 'В комнате: {{count}}', participants_one: '{{count}} участник', participants_other: 'Участников: {{count}}', waiting: 'Ожидание других участников…',
    streams: { unavailable: 'Трансляции недоступны', loading: 'Загрузка…', none: 'Сейчас нет трансляций', withWebcam: '· веб-камера', watch: 'Войти, чтобы смотреть' },
    stream: {
      intro: 'Покажи комнате свой экран или камеру.', user: 'Пользователь {{id}}', screenOff: 'Остановить показ экрана', screenOn: 'Показать экран',
      publish: 'Публиковать в Stream группы', yourScreen: 'Твой экран', nobody: 'Пока никто ничего не показывает.',
    },
  },
};
