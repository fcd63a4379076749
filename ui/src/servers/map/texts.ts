// Texts of the map section: the server's web map and its host override.
export const fr = {
  srvMap: {
    none: 'Aucune carte détectée',
    noneHint: 'Installe Dynmap ou BlueMap (mod ou plugin) sur ton serveur Minecraft pour voir sa carte ici.',
    redetect: 'Re-détecter',
    title: 'Carte · {{kind}}',
    host: 'Hôte',
    refresh: 'Rafraîchir',
    open: 'Ouvrir dans le navigateur',
    frame: 'Carte du serveur',
    badHost: 'Hôte invalide : lettres, chiffres, point, tiret, souligné ou IPv6 entre crochets.',
  },
};

export const en: typeof fr = {
  srvMap: {
    none: 'No map detected',
    noneHint: 'Install Dynmap or BlueMap (mod or plugin) on your Minecraft server to see its map here.',
    redetect: 'Detect again',
    title: 'Map · {{kind}}',
    host: 'Host',
    refresh: 'Refresh',
    open: 'Open in browser',
    frame: 'Server map',
    badHost: 'Invalid host: letters, digits, dot, hyphen, underscore or IPv6 in brackets.',
  },
};

export const es: typeof fr = {
  srvMap: {
    none: 'No se ha detectado ningún mapa',
    noneHint: 'Instala Dynmap o BlueMap (mod o plugin) en tu servidor de Minecraft para ver su mapa aquí.',
    redetect: 'Volver a detectar',
    title: 'Mapa · {{kind}}',
    host: 'Host',
    refresh: 'Actualizar',
    open: 'Abrir en el navegador',
    frame: 'Mapa del servidor',
    badHost: 'Host no válido: letras, números, punto, guion, guion bajo o IPv6 entre corchetes.',
  },
};

export const de: typeof fr = {
  srvMap: {
    none: 'Keine Karte erkannt',
    noneHint: 'Installiere Dynmap oder BlueMap (Mod oder Plugin) auf deinem Minecraft-Server, um seine Karte hier zu sehen.',
    redetect: 'Erneut erkennen',
    title: 'Karte · {{kind}}',
    host: 'Host',
    refresh: 'Aktualisieren',
    open: 'Im Browser öffnen',
    frame: 'Serverkarte',
    badHost: 'Ungültiger Host: Buchstaben, Ziffern, Punkt, Bindestrich, Unterstrich oder IPv6 in eckigen Klammern.',
  },
};

export const it: typeof fr = {
  srvMap: {
    none: 'Nessuna mappa rilevata',
    noneHint: 'Installa Dynmap o BlueMap (mod o plugin) sul tuo server Minecraft per vederne la mappa qui.',
    redetect: 'Rileva di nuovo',
    title: 'Mappa · {{kind}}',
    host: 'Host',
    refresh: 'Aggiorna',
    open: 'Apri nel browser',
    frame: 'Mappa del server',
    badHost: 'Host non valido: lettere, cifre, punto, trattino, trattino basso o IPv6 tra parentesi quadre.',
  },
};

export const pt: typeof fr = {
  srvMap: {
    none: 'Nenhum mapa detetado',
    noneHint: 'Instala o Dynmap ou o BlueMap (mod ou plugin) no teu servidor de Minecraft para veres o mapa aqui.',
    redetect: 'Detetar de novo',
    title: 'Mapa · {{kind}}',
    host: 'Anfitrião',
    refresh: 'Atualizar',
    open: 'Abrir no navegador',
    frame: 'Mapa do servidor',
    badHost: 'Anfitrião inválido: letras, algarismos, ponto, hífen, sublinhado ou IPv6 entre parênteses retos.',
  },
};

export const ar: typeof fr = {
  srvMap: {
    none: 'لم تُكتشف أي خريطة',
    noneHint: 'ثبّت Dynmap أو BlueMap (تعديل أو إضافة) على خادم Minecraft الخاص بك لترى خريطته هنا.',
    redetect: 'إعادة الكشف',
    title: 'الخريطة · {{kind}}',
    host: 'المضيف',
    refresh: 'تحديث',
    open: 'فتح في المتصفح',
    frame: 'خريطة الخادم',
    badHost: 'مضيف غير صالح: حروف أو أرقام أو نقطة أو شرطة أو شرطة سفلية أو IPv6 بين قوسين معقوفين.',
  },
};

export const ja: typeof fr = {
  srvMap: {
    none: 'マップが見つかりません',
    noneHint: 'Minecraft サーバーに Dynmap または BlueMap（Mod またはプラグイン）を入れると、ここでマップを見られます。',
    redetect: '再検出',
    title: 'マップ · {{kind}}',
    host: 'ホスト',
    refresh: '更新',
    open: 'ブラウザーで開く',
    frame: 'サーバーのマップ',
    badHost: '無効なホストです：英字、数字、ピリオド、ハイフン、アンダースコア、または角かっこで囲んだ IPv6 のみ使えます。',
  },
};

export const zh: typeof fr = {
  srvMap: {
    none: '未检测到地图',
    noneHint: '在你的 Minecraft 服务器上安装 Dynmap 或 BlueMap（模组或插件），即可在这里查看地图。',
    redetect: '重新检测',
    title: '地图 · {{kind}}',
    host: '主机',
    refresh: '刷新',
    open: '在浏览器中打开',
    frame: '服务器地图',
    badHost: '主机无效：只能使用字母、数字、点、连字符、下划线，或用方括号括起的 IPv6。',
  },
};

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

export const ko: typeof fr = {
  srvMap: {
    none: '감지된 지도가 없어요',
    noneHint: 'Minecraft 서버에 Dynmap 또는 BlueMap(모드 또는 플러그인)을 설치하면 여기서 지도를 볼 수 있어요.',
    redetect: '다시 감지',
    title: '지도 · {{kind}}',
    host: '호스트',
    refresh: '새로 고침',
    open: '브라우저에서 열기',
    frame: '서버 지도',
    badHost: '잘못된 호스트예요: 영문자, 숫자, 점, 하이픈, 밑줄 또는 대괄호로 감싼 IPv6만 쓸 수 있어요.',
  },
};
