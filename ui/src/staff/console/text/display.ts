// Texts of the "Affichage" section.
export const fr = {
  adminDisplay: {
    desktopOnly: 'Desktop uniquement',
    current: 'Fenêtre actuelle : {{width}} × {{height}}',
    reset: 'Réinitialiser',
    applied: 'Résolution appliquée',
    failed: 'Redimensionnement impossible',
    restored: 'Taille par défaut restaurée',
    groups: { mobiles: 'Mobiles', tablets: 'Tablettes', desktops: 'Ordinateurs' },
  },
};
export const en = {
  adminDisplay: {
    desktopOnly: 'Desktop only',
    current: 'Current window: {{width}} × {{height}}',
    reset: 'Reset',
    applied: 'Resolution applied',
    failed: 'Could not resize',
    restored: 'Default size restored',
    groups: { mobiles: 'Phones', tablets: 'Tablets', desktops: 'Computers' },
  },
};

export const es = {
  adminDisplay: {
    desktopOnly: 'Solo escritorio',
    current: 'Ventana actual: {{width}} × {{height}}',
    reset: 'Restablecer',
    applied: 'Resolución aplicada',
    failed: 'No se pudo cambiar el tamaño',
    restored: 'Tamaño predeterminado restaurado',
    groups: {
      mobiles: 'Móviles',
      tablets: 'Tabletas',
      desktops: 'Ordenadores',
    },
  },
};

export const de = {
  adminDisplay: {
    desktopOnly: 'Nur Desktop',
    current: 'Aktuelles Fenster: {{width}} × {{height}}',
    reset: 'Zurücksetzen',
    applied: 'Auflösung angewendet',
    failed: 'Größenänderung nicht möglich',
    restored: 'Standardgröße wiederhergestellt',
    groups: {
      mobiles: 'Smartphones',
      tablets: 'Tablets',
      desktops: 'Computer',
    },
  },
};

export const it = {
  adminDisplay: {
    desktopOnly: 'Solo desktop',
    current: 'Finestra attuale: {{width}} × {{height}}',
    reset: 'Ripristina',
    applied: 'Risoluzione applicata',
    failed: 'Ridimensionamento non riuscito',
    restored: 'Dimensione predefinita ripristinata',
    groups: {
      mobiles: 'Smartphone',
      tablets: 'Tablet',
      desktops: 'Computer',
    },
  },
};

export const pt = {
  adminDisplay: {
    desktopOnly: 'Apenas no computador',
    current: 'Janela atual: {{width}} × {{height}}',
    reset: 'Repor',
    applied: 'Resolução aplicada',
    failed: 'Não foi possível redimensionar',
    restored: 'Tamanho predefinido restaurado',
    groups: {
      mobiles: 'Telemóveis',
      tablets: 'Tablets',
      desktops: 'Computadores',
    },
  },
};

export const ar = {
  adminDisplay: {
    desktopOnly: 'على الحاسوب فقط',
    current: 'النافذة الحالية: {{width}} × {{height}}',
    reset: 'إعادة التعيين',
    applied: 'تم تطبيق الدقة',
    failed: 'تعذّر تغيير الحجم',
    restored: 'تمت استعادة الحجم الافتراضي',
    groups: {
      mobiles: 'الهواتف',
      tablets: 'الأجهزة اللوحية',
      desktops: 'الحواسيب',
    },
  },
};

export const ja = {
  adminDisplay: {
    desktopOnly: 'デスクトップ専用',
    current: '現在のウィンドウ：{{width}} × {{height}}',
    reset: 'リセット',
    applied: '解像度を適用しました',
    failed: 'サイズを変更できませんでした',
    restored: 'デフォルトのサイズに戻しました',
    groups: {
      mobiles: 'スマートフォン',
      tablets: 'タブレット',
      desktops: 'パソコン',
    },
  },
};

export const zh = {
  adminDisplay: {
    desktopOnly: '仅限桌面版',
    current: '当前窗口：{{width}} × {{height}}',
    reset: '重置',
    applied: '已应用分辨率',
    failed: '无法调整大小',
    restored: '已恢复默认大小',
    groups: {
      mobiles: '手机',
      tablets: '平板',
      desktops: '电脑',
    },
  },
};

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

export const ko = {
  adminDisplay: {
    desktopOnly: '데스크톱 전용',
    current: '현재 창: {{width}} × {{height}}',
    reset: '초기화',
    applied: '해상도를 적용했어요',
    failed: '크기를 바꿀 수 없어요',
    restored: '기본 크기로 복원했어요',
    groups: {
      mobiles: '모바일',
      tablets: '태블릿',
      desktops: '데스크톱',
    },
  },
};
