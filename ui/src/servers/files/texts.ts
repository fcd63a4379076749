// Texts of the file sections: FTP, the local server folder and the server
// configuration files.
export const fr = {
  srvFiles: {
    needSftp: 'Connexion SFTP requise',
    ftp: {
      sftpOnly: 'Browser disponible uniquement en SFTP',
      sftpOnlyHint: 'Choisis le protocole « SFTP (SSH) » et enregistre pour parcourir et éditer les fichiers du serveur.',
      needSftpHint: 'Enregistre la configuration SFTP avec son mot de passe pour parcourir les fichiers.',
    },
    folder: {
      title: 'Dossier serveur (local)',
      openFailed: "Impossible d'ouvrir le dossier",
      noInstallHint: "Installe un serveur depuis l'onglet Install, ou importe-le dans l'onglet RCON.",
      reveal: "Ouvrir dans l'explorateur",
      unavailable: 'Dossier serveur local indisponible.',
    },
    config: {
      title: 'Configuration du serveur',
      noInstall: 'Aucun serveur installé via Qu3nzo',
      empty: 'Aucun fichier de config détecté. Va dans l’onglet Dossier, ouvre un fichier (config, mod…) et clique « Ajouter à Configuration » pour l’épingler ici.',
      loading: 'Chargement…',
      editorSftpOnly: 'Éditeur disponible uniquement en SFTP',
      needSftpHint: "Configure l'accès SFTP dans l'onglet FTP.",
      cs2Warning: "L'image du conteneur régénère <code>server.cfg</code> à partir des valeurs d'installation à chaque démarrage : tes modifications vont dans <code>gamemode_competitive_server.cfg</code>.",
    },
  },
};

export const en: typeof fr = {
  srvFiles: {
    needSftp: 'SFTP connection required',
    ftp: {
      sftpOnly: 'Browser available over SFTP only',
      sftpOnlyHint: 'Choose the “SFTP (SSH)” protocol and save to browse and edit the server’s files.',
      needSftpHint: 'Save the SFTP configuration with its password to browse the files.',
    },
    folder: {
      title: 'Server folder (local)',
      openFailed: 'Could not open the folder',
      noInstallHint: 'Install a server from the Install tab, or import it in the RCON tab.',
      reveal: 'Show in file manager',
      unavailable: 'Local server folder unavailable.',
    },
    config: {
      title: 'Server configuration',
      noInstall: 'No server installed through Qu3nzo',
      empty: 'No config file detected. Go to the Folder tab, open a file (config, mod…) and click “Add to Configuration” to pin it here.',
      loading: 'Loading…',
      editorSftpOnly: 'Editor available over SFTP only',
      needSftpHint: 'Set up SFTP access in the FTP tab.',
      cs2Warning: 'The container image regenerates <code>server.cfg</code> from the install values on every start: your changes go in <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const es: typeof fr = {
  srvFiles: {
    needSftp: 'Se necesita conexión SFTP',
    ftp: {
      sftpOnly: 'Explorador disponible solo por SFTP',
      sftpOnlyHint: 'Elige el protocolo «SFTP (SSH)» y guarda para explorar y editar los archivos del servidor.',
      needSftpHint: 'Guarda la configuración SFTP con su contraseña para explorar los archivos.',
    },
    folder: {
      title: 'Carpeta del servidor (local)',
      openFailed: 'No se puede abrir la carpeta',
      noInstallHint: 'Instala un servidor desde la pestaña Instalar, o impórtalo en la pestaña RCON.',
      reveal: 'Abrir en el explorador',
      unavailable: 'Carpeta del servidor local no disponible.',
    },
    config: {
      title: 'Configuración del servidor',
      noInstall: 'Ningún servidor instalado con Qu3nzo',
      empty: 'No se ha detectado ningún archivo de configuración. Ve a la pestaña Carpeta, abre un archivo (config, mod…) y pulsa «Añadir a Configuración» para fijarlo aquí.',
      loading: 'Cargando…',
      editorSftpOnly: 'Editor disponible solo por SFTP',
      needSftpHint: 'Configura el acceso SFTP en la pestaña FTP.',
      cs2Warning: 'La imagen del contenedor regenera <code>server.cfg</code> a partir de los valores de instalación en cada inicio: tus cambios van en <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const de: typeof fr = {
  srvFiles: {
    needSftp: 'SFTP-Verbindung erforderlich',
    ftp: {
      sftpOnly: 'Dateibrowser nur über SFTP verfügbar',
      sftpOnlyHint: 'Wähle das Protokoll „SFTP (SSH)“ und speichere, um die Dateien des Servers zu durchsuchen und zu bearbeiten.',
      needSftpHint: 'Speichere die SFTP-Konfiguration mit ihrem Passwort, um die Dateien zu durchsuchen.',
    },
    folder: {
      title: 'Serverordner (lokal)',
      openFailed: 'Ordner kann nicht geöffnet werden',
      noInstallHint: 'Installiere einen Server im Tab Installation oder importiere ihn im Tab RCON.',
      reveal: 'Im Dateimanager öffnen',
      unavailable: 'Lokaler Serverordner nicht verfügbar.',
    },
    config: {
      title: 'Serverkonfiguration',
      noInstall: 'Kein über Qu3nzo installierter Server',
      empty: 'Keine Konfigurationsdatei erkannt. Geh in den Tab Ordner, öffne eine Datei (Config, Mod…) und klicke auf „Zu Konfiguration hinzufügen“, um sie hier anzuheften.',
      loading: 'Wird geladen…',
      editorSftpOnly: 'Editor nur über SFTP verfügbar',
      needSftpHint: 'Richte den SFTP-Zugang im Tab FTP ein.',
      cs2Warning: 'Das Container-Image erzeugt <code>server.cfg</code> bei jedem Start aus den Installationswerten neu: Deine Änderungen gehören in <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const it: typeof fr = {
  srvFiles: {
    needSftp: 'Connessione SFTP necessaria',
    ftp: {
      sftpOnly: 'Browser disponibile solo in SFTP',
      sftpOnlyHint: 'Scegli il protocollo «SFTP (SSH)» e salva per sfogliare e modificare i file del server.',
      needSftpHint: 'Salva la configurazione SFTP con la sua password per sfogliare i file.',
    },
    folder: {
      title: 'Cartella del server (locale)',
      openFailed: 'Impossibile aprire la cartella',
      noInstallHint: 'Installa un server dalla scheda Installa, oppure importalo nella scheda RCON.',
      reveal: 'Apri in Esplora file',
      unavailable: 'Cartella del server locale non disponibile.',
    },
    config: {
      title: 'Configurazione del server',
      noInstall: 'Nessun server installato tramite Qu3nzo',
      empty: 'Nessun file di configurazione rilevato. Vai nella scheda Cartella, apri un file (config, mod…) e clicca «Aggiungi a Configurazione» per fissarlo qui.',
      loading: 'Caricamento…',
      editorSftpOnly: 'Editor disponibile solo in SFTP',
      needSftpHint: 'Configura l’accesso SFTP nella scheda FTP.',
      cs2Warning: 'L’immagine del container rigenera <code>server.cfg</code> dai valori di installazione a ogni avvio: le tue modifiche vanno in <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const pt: typeof fr = {
  srvFiles: {
    needSftp: 'Ligação SFTP necessária',
    ftp: {
      sftpOnly: 'Explorador disponível apenas em SFTP',
      sftpOnlyHint: 'Escolhe o protocolo «SFTP (SSH)» e guarda para explorar e editar os ficheiros do servidor.',
      needSftpHint: 'Guarda a configuração SFTP com a respetiva palavra-passe para explorar os ficheiros.',
    },
    folder: {
      title: 'Pasta do servidor (local)',
      openFailed: 'Não foi possível abrir a pasta',
      noInstallHint: 'Instala um servidor a partir do separador Instalar, ou importa-o no separador RCON.',
      reveal: 'Abrir no explorador',
      unavailable: 'Pasta do servidor local indisponível.',
    },
    config: {
      title: 'Configuração do servidor',
      noInstall: 'Nenhum servidor instalado através do Qu3nzo',
      empty: 'Nenhum ficheiro de configuração detetado. Vai ao separador Pasta, abre um ficheiro (config, mod…) e clica em «Adicionar a Configuração» para o fixar aqui.',
      loading: 'A carregar…',
      editorSftpOnly: 'Editor disponível apenas em SFTP',
      needSftpHint: 'Configura o acesso SFTP no separador FTP.',
      cs2Warning: 'A imagem do contentor regenera o <code>server.cfg</code> a partir dos valores de instalação a cada arranque: as tuas alterações vão para <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const ar: typeof fr = {
  srvFiles: {
    needSftp: 'يلزم اتصال SFTP',
    ftp: {
      sftpOnly: 'المستعرض متاح عبر SFTP فقط',
      sftpOnlyHint: 'اختر بروتوكول «SFTP (SSH)» واحفظ لتصفح ملفات الخادم وتحريرها.',
      needSftpHint: 'احفظ إعدادات SFTP مع كلمة مرورها لتصفح الملفات.',
    },
    folder: {
      title: 'مجلد الخادم (محلي)',
      openFailed: 'تعذّر فتح المجلد',
      noInstallHint: 'ثبّت خادمًا من تبويب التثبيت، أو استورده في تبويب RCON.',
      reveal: 'فتح في مستكشف الملفات',
      unavailable: 'مجلد الخادم المحلي غير متاح.',
    },
    config: {
      title: 'إعدادات الخادم',
      noInstall: 'لا يوجد خادم مثبّت عبر Qu3nzo',
      empty: 'لم يُكتشف أي ملف إعدادات. انتقل إلى تبويب المجلد، وافتح ملفًا (إعدادات، تعديل…) ثم انقر «إضافة إلى الإعدادات» لتثبيته هنا.',
      loading: 'جارٍ التحميل…',
      editorSftpOnly: 'المحرر متاح عبر SFTP فقط',
      needSftpHint: 'اضبط الوصول عبر SFTP في تبويب FTP.',
      cs2Warning: 'تعيد صورة الحاوية إنشاء <code>server.cfg</code> من قيم التثبيت عند كل تشغيل: ضع تعديلاتك في <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const ja: typeof fr = {
  srvFiles: {
    needSftp: 'SFTP 接続が必要です',
    ftp: {
      sftpOnly: 'ブラウザーは SFTP でのみ使えます',
      sftpOnlyHint: 'プロトコル「SFTP (SSH)」を選んで保存すると、サーバーのファイルを閲覧・編集できます。',
      needSftpHint: 'ファイルを閲覧するには、パスワード付きで SFTP 設定を保存してください。',
    },
    folder: {
      title: 'サーバーフォルダー（ローカル）',
      openFailed: 'フォルダーを開けません',
      noInstallHint: 'インストールタブからサーバーをインストールするか、RCON タブでインポートしてください。',
      reveal: 'エクスプローラーで開く',
      unavailable: 'ローカルのサーバーフォルダーを利用できません。',
    },
    config: {
      title: 'サーバー設定',
      noInstall: 'Qu3nzo でインストールしたサーバーはありません',
      empty: '設定ファイルが見つかりません。フォルダータブでファイル（config、Mod…）を開き、「設定に追加」をクリックするとここにピン留めされます。',
      loading: '読み込み中…',
      editorSftpOnly: 'エディターは SFTP でのみ使えます',
      needSftpHint: 'FTP タブで SFTP アクセスを設定してください。',
      cs2Warning: 'コンテナーイメージは起動のたびにインストール時の値から <code>server.cfg</code> を作り直します。変更は <code>gamemode_competitive_server.cfg</code> に書いてください。',
    },
  },
};

export const zh: typeof fr = {
  srvFiles: {
    needSftp: '需要 SFTP 连接',
    ftp: {
      sftpOnly: '浏览器仅支持 SFTP',
      sftpOnlyHint: '选择“SFTP (SSH)”协议并保存，即可浏览和编辑服务器文件。',
      needSftpHint: '保存带密码的 SFTP 配置后即可浏览文件。',
    },
    folder: {
      title: '服务器文件夹（本地）',
      openFailed: '无法打开文件夹',
      noInstallHint: '在“安装”标签页安装服务器，或在 RCON 标签页导入。',
      reveal: '在文件管理器中打开',
      unavailable: '本地服务器文件夹不可用。',
    },
    config: {
      title: '服务器配置',
      noInstall: '没有通过 Qu3nzo 安装的服务器',
      empty: '未检测到配置文件。前往“文件夹”标签页，打开一个文件（配置、模组…），然后点击“添加到配置”即可固定在这里。',
      loading: '加载中…',
      editorSftpOnly: '编辑器仅支持 SFTP',
      needSftpHint: '在 FTP 标签页中配置 SFTP 访问。',
      cs2Warning: '容器镜像每次启动时都会根据安装时的值重新生成 <code>server.cfg</code>：你的修改请写入 <code>gamemode_competitive_server.cfg</code>。',
    },
  },
};

export const ru: typeof fr = {
  srvFiles: {
    needSftp: 'Нужно подключение SFTP',
    ftp: {
      sftpOnly: 'Браузер файлов доступен только по SFTP',
      sftpOnlyHint: 'Выбери протокол «SFTP (SSH)» и сохрани, чтобы просматривать и редактировать файлы сервера.',
      needSftpHint: 'Сохрани настройки SFTP вместе с паролем, чтобы просматривать файлы.',
    },
    folder: {
      title: 'Папка сервера (локальная)',
      openFailed: 'Не удалось открыть папку',
      noInstallHint: 'Установи сервер на вкладке «Установка» или импортируй его на вкладке RCON.',
      reveal: 'Открыть в проводнике',
      unavailable: 'Локальная папка сервера недоступна.',
    },
    config: {
      title: 'Настройки сервера',
      noInstall: 'Нет сервера, установленного через Qu3nzo',
      empty: 'Файлы настроек не найдены. Открой вкладку «Папка», открой файл (конфиг, мод…) и нажми «Добавить в настройки», чтобы закрепить его здесь.',
      loading: 'Загрузка…',
      editorSftpOnly: 'Редактор доступен только по SFTP',
      needSftpHint: 'Настрой доступ по SFTP на вкладке FTP.',
      cs2Warning: 'Образ контейнера при каждом запуске заново создаёт <code>server.cfg</code> из значений установки: твои изменения пиши в <code>gamemode_competitive_server.cfg</code>.',
    },
  },
};

export const ko: typeof fr = {
  srvFiles: {
    needSftp: 'SFTP 연결이 필요해요',
    ftp: {
      sftpOnly: '브라우저는 SFTP에서만 쓸 수 있어요',
      sftpOnlyHint: '“SFTP (SSH)” 프로토콜을 선택하고 저장하면 서버 파일을 둘러보고 편집할 수 있어요.',
      needSftpHint: '파일을 둘러보려면 비밀번호와 함께 SFTP 구성을 저장하세요.',
    },
    folder: {
      title: '서버 폴더(로컬)',
      openFailed: '폴더를 열 수 없어요',
      noInstallHint: '설치 탭에서 서버를 설치하거나 RCON 탭에서 가져오세요.',
      reveal: '파일 탐색기에서 열기',
      unavailable: '로컬 서버 폴더를 사용할 수 없어요.',
    },
    config: {
      title: '서버 구성',
      noInstall: 'Qu3nzo로 설치한 서버가 없어요',
      empty: '구성 파일이 감지되지 않았어요. 폴더 탭에서 파일(config, 모드…)을 열고 “구성에 추가”를 클릭하면 여기에 고정돼요.',
      loading: '불러오는 중…',
      editorSftpOnly: '편집기는 SFTP에서만 쓸 수 있어요',
      needSftpHint: 'FTP 탭에서 SFTP 접근을 설정하세요.',
      cs2Warning: '컨테이너 이미지는 시작할 때마다 설치 값으로 <code>server.cfg</code>를 다시 만들어요. 변경 내용은 <code>gamemode_competitive_server.cfg</code>에 넣으세요.',
    },
  },
};
