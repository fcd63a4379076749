export const ru = {
  adminDisplay: {
    desktopOnly: 'Только для ПК',
    current: 'Текущее окно: {{width}} × {{height}}',
    reset: 'Сбросить',
    applied: 'Разрешение применено',
    failed: 'Не удалось изменить размер',
    restored: 'Размер по умолчанию восстановлен',
    groups: {
      mobiles: 'Смартфоны',
      tablets: 'Планшеты',
      desktops: 'Компьютеры',
    },
  },
};
