import type { fr } from './fr';

export const ru: typeof fr = {
  srvMap: {
    none: 'Карта не найдена',
    noneHint: 'Установи Dynmap или BlueMap (мод или плагин) на свой сервер Minecraft, чтобы видеть его карту здесь.',
    redetect: 'Найти снова',
    title: 'Карта · {{kind}}',
    host: 'Хост',
    refresh: 'Обновить',
    open: 'Открыть в браузере',
    frame: 'Карта сервера',
    badHost: 'Недопустимый хост: буквы, цифры, точка, дефис, подчёркивание или IPv6 в квадратных скобках.',
  },
};
