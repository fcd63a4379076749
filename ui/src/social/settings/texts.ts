// Texts of the image crop dialog.
export const fr = {
  crop: {
    titleAvatar: "Recadrer l'avatar",
    titleBanner: 'Recadrer la bannière',
    titleWallpaper: 'Recadrer le wallpaper',
    hintAvatar: 'Ratio 1:1.',
    hintBanner: 'Ratio 6:1 (1280×213).',
    hintWallpaper: 'Ratio 16:9.',
    info: 'Crop : {{w}} × {{h}} px · source {{sw}} × {{sh}}',
    tooSmall: 'Image trop petite (min 16×16 px).',
    loadFailed: "Impossible de charger l'image.",
    cancel: 'Annuler',
    confirm: 'Valider',
    busy: 'Upload…',
  },
};

export const en: typeof fr = {
  crop: {
    titleAvatar: 'Crop the avatar',
    titleBanner: 'Crop the banner',
    titleWallpaper: 'Crop the wallpaper',
    hintAvatar: 'Ratio 1:1.',
    hintBanner: 'Ratio 6:1 (1280×213).',
    hintWallpaper: 'Ratio 16:9.',
    info: 'Crop: {{w}} × {{h}} px · source {{sw}} × {{sh}}',
    tooSmall: 'Picture too small (min 16×16 px).',
    loadFailed: 'Could not load the picture.',
    cancel: 'Cancel',
    confirm: 'Confirm',
    busy: 'Uploading…',
  },
};

export const es: typeof fr = {
  crop: {
    titleAvatar: 'Recortar el avatar',
    titleBanner: 'Recortar el banner',
    titleWallpaper: 'Recortar el fondo de pantalla',
    hintAvatar: 'Proporción 1:1.',
    hintBanner: 'Proporción 6:1 (1280×213).',
    hintWallpaper: 'Proporción 16:9.',
    info: 'Recorte: {{w}} × {{h}} px · original {{sw}} × {{sh}}',
    tooSmall: 'Imagen demasiado pequeña (mín. 16×16 px).',
    loadFailed: 'No se pudo cargar la imagen.',
    cancel: 'Cancelar',
    confirm: 'Aceptar',
    busy: 'Subiendo…',
  },
};

export const de: typeof fr = {
  crop: {
    titleAvatar: 'Avatar zuschneiden',
    titleBanner: 'Banner zuschneiden',
    titleWallpaper: 'Hintergrundbild zuschneiden',
    hintAvatar: 'Seitenverhältnis 1:1.',
    hintBanner: 'Seitenverhältnis 6:1 (1280×213).',
    hintWallpaper: 'Seitenverhältnis 16:9.',
    info: 'Zuschnitt: {{w}} × {{h}} px · Quelle {{sw}} × {{sh}}',
    tooSmall: 'Bild zu klein (mind. 16×16 px).',
    loadFailed: 'Das Bild konnte nicht geladen werden.',
    cancel: 'Abbrechen',
    confirm: 'Bestätigen',
    busy: 'Wird hochgeladen…',
  },
};

export const it: typeof fr = {
  crop: {
    titleAvatar: 'Ritaglia l\'avatar',
    titleBanner: 'Ritaglia il banner',
    titleWallpaper: 'Ritaglia lo sfondo',
    hintAvatar: 'Proporzioni 1:1.',
    hintBanner: 'Proporzioni 6:1 (1280×213).',
    hintWallpaper: 'Proporzioni 16:9.',
    info: 'Ritaglio: {{w}} × {{h}} px · originale {{sw}} × {{sh}}',
    tooSmall: 'Immagine troppo piccola (min 16×16 px).',
    loadFailed: 'Impossibile caricare l\'immagine.',
    cancel: 'Annulla',
    confirm: 'Conferma',
    busy: 'Caricamento…',
  },
};

export const pt: typeof fr = {
  crop: {
    titleAvatar: 'Recortar o avatar',
    titleBanner: 'Recortar a faixa',
    titleWallpaper: 'Recortar o fundo',
    hintAvatar: 'Proporção 1:1.',
    hintBanner: 'Proporção 6:1 (1280×213).',
    hintWallpaper: 'Proporção 16:9.',
    info: 'Recorte: {{w}} × {{h}} px · origem {{sw}} × {{sh}}',
    tooSmall: 'Imagem demasiado pequena (mín. 16×16 px).',
    loadFailed: 'Não foi possível carregar a imagem.',
    cancel: 'Cancelar',
    confirm: 'Validar',
    busy: 'A carregar…',
  },
};

export const ar: typeof fr = {
  crop: {
    titleAvatar: 'قص الصورة الرمزية',
    titleBanner: 'قص اللافتة',
    titleWallpaper: 'قص الخلفية',
    hintAvatar: 'النسبة 1:1.',
    hintBanner: 'النسبة 6:1 (1280×213).',
    hintWallpaper: 'النسبة 16:9.',
    info: 'القص: {{w}} × {{h}} px · المصدر {{sw}} × {{sh}}',
    tooSmall: 'الصورة صغيرة جدًا (16×16 px كحد أدنى).',
    loadFailed: 'تعذّر تحميل الصورة.',
    cancel: 'إلغاء',
    confirm: 'تأكيد',
    busy: 'جارٍ الرفع…',
  },
};

export const ja: typeof fr = {
  crop: {
    titleAvatar: 'アバターを切り抜く',
    titleBanner: 'バナーを切り抜く',
    titleWallpaper: '壁紙を切り抜く',
    hintAvatar: '比率 1:1。',
    hintBanner: '比率 6:1（1280×213）。',
    hintWallpaper: '比率 16:9。',
    info: '切り抜き：{{w}} × {{h}} px · 元画像 {{sw}} × {{sh}}',
    tooSmall: '画像が小さすぎます（最小 16×16 px）。',
    loadFailed: '画像を読み込めませんでした。',
    cancel: 'キャンセル',
    confirm: '確定',
    busy: 'アップロード中…',
  },
};

export const zh: typeof fr = {
  crop: {
    titleAvatar: '裁剪头像',
    titleBanner: '裁剪横幅',
    titleWallpaper: '裁剪壁纸',
    hintAvatar: '比例 1:1。',
    hintBanner: '比例 6:1（1280×213）。',
    hintWallpaper: '比例 16:9。',
    info: '裁剪：{{w}} × {{h}} px · 原图 {{sw}} × {{sh}}',
    tooSmall: '图片太小（至少 16×16 px）。',
    loadFailed: '无法加载图片。',
    cancel: '取消',
    confirm: '确认',
    busy: '上传中…',
  },
};

export const ru: typeof fr = {
  crop: {
    titleAvatar: 'Обрезать аватар',
    titleBanner: 'Обрезать баннер',
    titleWallpaper: 'Обрезать обои',
    hintAvatar: 'Соотношение 1:1.',
    hintBanner: 'Соотношение 6:1 (1280×213).',
    hintWallpaper: 'Соотношение 16:9.',
    info: 'Обрезка: {{w}} × {{h}} px · исходник {{sw}} × {{sh}}',
    tooSmall: 'Изображение слишком маленькое (минимум 16×16 px).',
    loadFailed: 'Не удалось загрузить изображение.',
    cancel: 'Отмена',
    confirm: 'Применить',
    busy: 'Загрузка…',
  },
};

export const ko: typeof fr = {
  crop: {
    titleAvatar: '아바타 자르기',
    titleBanner: '배너 자르기',
    titleWallpaper: '배경화면 자르기',
    hintAvatar: '비율 1:1.',
    hintBanner: '비율 6:1 (1280×213).',
    hintWallpaper: '비율 16:9.',
    info: '자르기: {{w}} × {{h}} px · 원본 {{sw}} × {{sh}}',
    tooSmall: '이미지가 너무 작아요(최소 16×16 px).',
    loadFailed: '이미지를 불러올 수 없어요.',
    cancel: '취소',
    confirm: '확인',
    busy: '업로드 중…',
  },
};
