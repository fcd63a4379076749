// Texts of the update dialog, the nudge effect and the link state.
export const fr = {
  updateDialog: {
    title: 'Mise à jour disponible',
    version: 'Qu3nzo v{{version}}',
    notes: 'Nouveautés',
    downloading: 'Téléchargement en cours…',
    install: 'Installer & relancer',
    downloadApk: "Télécharger l'APK",
    installing: 'Installation…',
    later: 'Plus tard',
  },
  nudge: {
    received: '⚡ Wizz de {{name}} !',
    receivedHint: 'Quelqu’un veut ton attention.',
  },
};

export const en = {
  updateDialog: {
    title: 'Update available',
    version: 'Qu3nzo v{{version}}',
    notes: "What's new",
    downloading: 'Downloading…',
    install: 'Install & restart',
    downloadApk: 'Download the APK',
    installing: 'Installing…',
    later: 'Later',
  },
  nudge: {
    received: '⚡ Wizz from {{name}}!',
    receivedHint: 'Someone wants your attention.',
  },
};

export const es = {
  updateDialog: {
    title: 'Actualización disponible',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novedades',
    downloading: 'Descargando…',
    install: 'Instalar y reiniciar',
    downloadApk: 'Descargar el APK',
    installing: 'Instalando…',
    later: 'Más tarde',
  },
  nudge: {
    received: '⚡ ¡Zumbido de {{name}}!',
    receivedHint: 'Alguien quiere llamar tu atención.',
  },
};

export const de = {
  updateDialog: {
    title: 'Update verfügbar',
    version: 'Qu3nzo v{{version}}',
    notes: 'Neuigkeiten',
    downloading: 'Wird heruntergeladen…',
    install: 'Installieren & neu starten',
    downloadApk: 'APK herunterladen',
    installing: 'Wird installiert…',
    later: 'Später',
  },
  nudge: {
    received: '⚡ Wizz von {{name}}!',
    receivedHint: 'Jemand möchte deine Aufmerksamkeit.',
  },
};

export const it = {
  updateDialog: {
    title: 'Aggiornamento disponibile',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novità',
    downloading: 'Download in corso…',
    install: 'Installa e riavvia',
    downloadApk: 'Scarica l\'APK',
    installing: 'Installazione…',
    later: 'Più tardi',
  },
  nudge: {
    received: '⚡ Trillo da {{name}}!',
    receivedHint: 'Qualcuno vuole la tua attenzione.',
  },
};

export const pt = {
  updateDialog: {
    title: 'Atualização disponível',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novidades',
    downloading: 'A transferir…',
    install: 'Instalar e reiniciar',
    downloadApk: 'Transferir o APK',
    installing: 'A instalar…',
    later: 'Mais tarde',
  },
  nudge: {
    received: '⚡ Wizz de {{name}}!',
    receivedHint: 'Alguém quer a tua atenção.',
  },
};

export const ar = {
  updateDialog: {
    title: 'تحديث متاح',
    version: 'Qu3nzo v{{version}}',
    notes: 'الجديد',
    downloading: 'جارٍ التنزيل…',
    install: 'التثبيت وإعادة التشغيل',
    downloadApk: 'تنزيل APK',
    installing: 'جارٍ التثبيت…',
    later: 'لاحقًا',
  },
  nudge: {
    received: '⚡ تنبيه Wizz من {{name}}!',
    receivedHint: 'هناك من يريد لفت انتباهك.',
  },
};

export const ja = {
  updateDialog: {
    title: 'アップデートがあります',
    version: 'Qu3nzo v{{version}}',
    notes: '新機能',
    downloading: 'ダウンロード中…',
    install: 'インストールして再起動',
    downloadApk: 'APK をダウンロード',
    installing: 'インストール中…',
    later: '後で',
  },
  nudge: {
    received: '⚡ {{name}} さんからの Wizz！',
    receivedHint: '誰かがあなたの注意を引こうとしています。',
  },
};

export const zh = {
  updateDialog: {
    title: '有可用更新',
    version: 'Qu3nzo v{{version}}',
    notes: '新功能',
    downloading: '正在下载…',
    install: '安装并重启',
    downloadApk: '下载 APK',
    installing: '正在安装…',
    later: '稍后',
  },
  nudge: {
    received: '⚡ {{name}} 发来了闪屏振动！',
    receivedHint: '有人想引起你的注意。',
  },
};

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

export const ko = {
  updateDialog: {
    title: '업데이트 가능',
    version: 'Qu3nzo v{{version}}',
    notes: '새로운 기능',
    downloading: '다운로드 중…',
    install: '설치 후 재시작',
    downloadApk: 'APK 다운로드',
    installing: '설치 중…',
    later: '나중에',
  },
  nudge: {
    received: '⚡ {{name}} 님이 버즈를 보냈어요!',
    receivedHint: '누군가 관심을 원해요.',
  },
};
