// Texts of a group's voice rooms, their stream surface and the Streams
// section.
export const fr = {
  groupVoice: {
    state: { deafened: 'Sourdine', muted: 'Muet', connected: 'Connecté' },
    connectedTo: 'Connecté à #{{name}}', joinRefused: 'Connexion vocale refusée', leaveFailed: 'Déconnexion vocale ratée', shareFailed: 'Partage impossible.',
    micWaiting: 'En attente de la permission micro…', micReady: 'Micro prêt. Clique pour rejoindre le channel vocal.', join: 'Rejoindre le vocal',
    micNeeded: "Qu3nzo a besoin d'accéder à ton micro pour rejoindre le vocal.", micEnable: 'Activer le micro', me: 'Moi', webcam: 'Webcam', you: 'toi', ping: '{{ms}} ms',
    report: 'Signaler les propos de {{name}}', controls: 'Contrôles du vocal', unmute: 'Réactiver le micro', mute: 'Couper le micro', undeafen: 'Réactiver le son', deafen: 'Couper le son',
    cameraOff: 'Arrêter la caméra', cameraOn: 'Activer la caméra', leave: 'Quitter le salon', room: 'Salon « {{name}} »', joinToTalk: 'Rejoins le vocal pour discuter.',
    inRoom: '{{count}} dans le salon', participants_one: '{{count}} participant', participants_other: '{{count}} participants', waiting: "En attente d'autres participants…",
    streams: { unavailable: 'Streams indisponibles', loading: 'Chargement…', none: 'Aucun stream en cours', withWebcam: '· webcam', watch: 'Rejoindre pour regarder' },
    stream: {
      intro: 'Partage ton écran ou ta caméra avec le salon.', user: 'User {{id}}', screenOff: "Arrêter le partage d'écran", screenOn: "Partager l'écran",
      publish: 'Publier sur le Stream du groupe', yourScreen: 'Ton écran', nobody: "Personne ne partage pour l'instant.",
    },
  },
};

export const en: typeof fr = {
  groupVoice: {
    state: { deafened: 'Deafened', muted: 'Muted', connected: 'Connected' },
    connectedTo: 'Connected to #{{name}}', joinRefused: 'Voice connection refused', leaveFailed: 'Could not leave the voice', shareFailed: 'Sharing failed.',
    micWaiting: 'Waiting for microphone permission…', micReady: 'Microphone ready. Click to join the voice channel.', join: 'Join voice',
    micNeeded: 'Qu3nzo needs access to your microphone to join the voice.', micEnable: 'Turn on the microphone', me: 'Me', webcam: 'Webcam', you: 'you', ping: '{{ms}} ms',
    report: 'Report what {{name}} said', controls: 'Voice controls', unmute: 'Unmute microphone', mute: 'Mute microphone', undeafen: 'Turn sound back on', deafen: 'Turn sound off',
    cameraOff: 'Stop the camera', cameraOn: 'Turn on the camera', leave: 'Leave the room', room: 'Room “{{name}}”', joinToTalk: 'Join the voice to talk.',
    inRoom: '{{count}} in the room', participants_one: '{{count}} participant', participants_other: '{{count}} participants', waiting: 'Waiting for other participants…',
    streams: { unavailable: 'Streams unavailable', loading: 'Loading…', none: 'No stream right now', withWebcam: '· webcam', watch: 'Join to watch' },
    stream: {
      intro: 'Share your screen or your camera with the room.', user: 'User {{id}}', screenOff: 'Stop sharing the screen', screenOn: 'Share the screen',
      publish: 'Publish on the group’s Stream', yourScreen: 'Your screen', nobody: 'Nobody is sharing yet.',
    },
  },
};

export const es: typeof fr = {
  groupVoice: {
    state: { deafened: 'Sin sonido', muted: 'Silenciado', connected: 'Conectado' },
    connectedTo: 'Conectado a #{{name}}', joinRefused: 'Conexión de voz rechazada', leaveFailed: 'No se pudo salir de la voz', shareFailed: 'No se pudo compartir.',
    micWaiting: 'Esperando el permiso del micrófono…', micReady: 'Micrófono listo. Haz clic para unirte al canal de voz.', join: 'Unirse a la voz',
    micNeeded: 'Qu3nzo necesita acceder a tu micrófono para unirte a la voz.', micEnable: 'Activar el micrófono', me: 'Yo', webcam: 'Webcam', you: 'tú', ping: '{{ms}} ms',
    report: 'Denunciar lo que dijo {{name}}', controls: 'Controles de voz', unmute: 'Reactivar el micrófono', mute: 'Silenciar el micrófono', undeafen: 'Reactivar el sonido', deafen: 'Quitar el sonido',
    cameraOff: 'Detener la cámara', cameraOn: 'Activar la cámara', leave: 'Salir de la sala', room: 'Sala «{{name}}»', joinToTalk: 'Únete a la voz para hablar.',
    inRoom: '{{count}} en la sala', participants_one: '{{count}} participante', participants_other: '{{count}} participantes', waiting: 'Esperando a otros participantes…',
    streams: { unavailable: 'Streams no disponibles', loading: 'Cargando…', none: 'Ningún stream en curso', withWebcam: '· webcam', watch: 'Unirse para ver' },
    stream: {
      intro: 'Comparte tu pantalla o tu cámara con la sala.', user: 'Usuario {{id}}', screenOff: 'Dejar de compartir la pantalla', screenOn: 'Compartir la pantalla',
      publish: 'Publicar en el Stream del grupo', yourScreen: 'Tu pantalla', nobody: 'Nadie está compartiendo por ahora.',
    },
  },
};

export const de: typeof fr = {
  groupVoice: {
    state: { deafened: 'Stumm geschaltet', muted: 'Mikro aus', connected: 'Verbunden' },
    connectedTo: 'Verbunden mit #{{name}}', joinRefused: 'Sprachverbindung abgelehnt', leaveFailed: 'Verlassen der Sprache fehlgeschlagen', shareFailed: 'Teilen fehlgeschlagen.',
    micWaiting: 'Warte auf die Mikrofonfreigabe…', micReady: 'Mikrofon bereit. Klicke, um dem Sprachkanal beizutreten.', join: 'Sprache beitreten',
    micNeeded: 'Qu3nzo braucht Zugriff auf dein Mikrofon, um der Sprache beizutreten.', micEnable: 'Mikrofon einschalten', me: 'Ich', webcam: 'Webcam', you: 'du', ping: '{{ms}} ms',
    report: 'Äußerungen von {{name}} melden', controls: 'Sprachsteuerung', unmute: 'Mikrofon einschalten', mute: 'Mikrofon stummschalten', undeafen: 'Ton wieder einschalten', deafen: 'Ton ausschalten',
    cameraOff: 'Kamera ausschalten', cameraOn: 'Kamera einschalten', leave: 'Raum verlassen', room: 'Raum „{{name}}“', joinToTalk: 'Tritt der Sprache bei, um zu reden.',
    inRoom: '{{count}} im Raum', participants_one: '{{count}} Teilnehmer', participants_other: '{{count}} Teilnehmer', waiting: 'Warte auf weitere Teilnehmer…',
    streams: { unavailable: 'Streams nicht verfügbar', loading: 'Wird geladen…', none: 'Gerade kein Stream', withWebcam: '· Webcam', watch: 'Zum Zuschauen beitreten' },
    stream: {
      intro: 'Teile deinen Bildschirm oder deine Kamera mit dem Raum.', user: 'Nutzer {{id}}', screenOff: 'Bildschirmfreigabe beenden', screenOn: 'Bildschirm teilen',
      publish: 'Im Stream der Gruppe veröffentlichen', yourScreen: 'Dein Bildschirm', nobody: 'Noch teilt niemand.',
    },
  },
};

export const it: typeof fr = {
  groupVoice: {
    state: { deafened: 'Audio disattivato', muted: 'Muto', connected: 'Connesso' },
    connectedTo: 'Connesso a #{{name}}', joinRefused: 'Connessione vocale rifiutata', leaveFailed: 'Uscita dalla vocale non riuscita', shareFailed: 'Condivisione non riuscita.',
    micWaiting: 'In attesa del permesso del microfono…', micReady: 'Microfono pronto. Clicca per entrare nel canale vocale.', join: 'Entra in vocale',
    micNeeded: 'Qu3nzo ha bisogno di accedere al tuo microfono per entrare in vocale.', micEnable: 'Attiva il microfono', me: 'Io', webcam: 'Webcam', you: 'tu', ping: '{{ms}} ms',
    report: 'Segnala le parole di {{name}}', controls: 'Controlli della vocale', unmute: 'Riattiva il microfono', mute: 'Disattiva il microfono', undeafen: "Riattiva l'audio", deafen: "Disattiva l'audio",
    cameraOff: 'Spegni la fotocamera', cameraOn: 'Attiva la fotocamera', leave: 'Esci dalla stanza', room: 'Stanza «{{name}}»', joinToTalk: 'Entra in vocale per parlare.',
    inRoom: '{{count}} nella stanza', participants_one: '{{count}} partecipante', participants_other: '{{count}} partecipanti', waiting: 'In attesa di altri partecipanti…',
    streams: { unavailable: 'Stream non disponibili', loading: 'Caricamento…', none: 'Nessuno stream in corso', withWebcam: '· webcam', watch: 'Entra per guardare' },
    stream: {
      intro: 'Condividi lo schermo o la fotocamera con la stanza.', user: 'Utente {{id}}', screenOff: 'Interrompi la condivisione dello schermo', screenOn: 'Condividi lo schermo',
      publish: 'Pubblica sullo Stream del gruppo', yourScreen: 'Il tuo schermo', nobody: 'Per ora nessuno condivide.',
    },
  },
};

export const pt: typeof fr = {
  groupVoice: {
    state: { deafened: 'Sem som', muted: 'Silenciado', connected: 'Ligado' },
    connectedTo: 'Ligado a #{{name}}', joinRefused: 'Ligação de voz recusada', leaveFailed: 'Não foi possível sair da voz', shareFailed: 'Não foi possível partilhar.',
    micWaiting: 'À espera da permissão do microfone…', micReady: 'Microfone pronto. Clica para entrar no canal de voz.', join: 'Entrar na voz',
    micNeeded: 'O Qu3nzo precisa de aceder ao teu microfone para entrares na voz.', micEnable: 'Ativar o microfone', me: 'Eu', webcam: 'Webcam', you: 'tu', ping: '{{ms}} ms',
    report: 'Denunciar o que {{name}} disse', controls: 'Controlos de voz', unmute: 'Reativar o microfone', mute: 'Silenciar o microfone', undeafen: 'Reativar o som', deafen: 'Desligar o som',
    cameraOff: 'Parar a câmara', cameraOn: 'Ativar a câmara', leave: 'Sair da sala', room: 'Sala «{{name}}»', joinToTalk: 'Entra na voz para conversar.',
    inRoom: '{{count}} na sala', participants_one: '{{count}} participante', participants_other: '{{count}} participantes', waiting: 'À espera de outros participantes…',
    streams: { unavailable: 'Streams indisponíveis', loading: 'A carregar…', none: 'Nenhum stream a decorrer', withWebcam: '· webcam', watch: 'Entrar para ver' },
    stream: {
      intro: 'Partilha o teu ecrã ou a tua câmara com a sala.', user: 'Utilizador {{id}}', screenOff: 'Parar a partilha de ecrã', screenOn: 'Partilhar o ecrã',
      publish: 'Publicar no Stream do grupo', yourScreen: 'O teu ecrã', nobody: 'Ninguém está a partilhar por agora.',
    },
  },
};

export const ar: typeof fr = {
  groupVoice: {
    state: { deafened: 'الصوت مكتوم', muted: 'الميكروفون مكتوم', connected: 'متصل' },
    connectedTo: 'متصل بـ #{{name}}', joinRefused: 'رُفض الاتصال الصوتي', leaveFailed: 'تعذّرت مغادرة الصوت', shareFailed: 'تعذّرت المشاركة.',
    micWaiting: 'بانتظار إذن الميكروفون…', micReady: 'الميكروفون جاهز. انقر للانضمام إلى القناة الصوتية.', join: 'الانضمام إلى الصوت',
    micNeeded: 'يحتاج Qu3nzo إلى الوصول إلى الميكروفون للانضمام إلى الصوت.', micEnable: 'تشغيل الميكروفون', me: 'أنا', webcam: 'كاميرا الويب', you: 'أنت', ping: '{{ms}} م.ث',
    report: 'الإبلاغ عن كلام {{name}}', controls: 'عناصر التحكم بالصوت', unmute: 'إعادة تشغيل الميكروفون', mute: 'كتم الميكروفون', undeafen: 'إعادة تشغيل الصوت', deafen: 'كتم الصوت',
    cameraOff: 'إيقاف الكاميرا', cameraOn: 'تشغيل الكاميرا', leave: 'مغادرة الغرفة', room: 'الغرفة «{{name}}»', joinToTalk: 'انضم إلى الصوت للتحدث.',
    inRoom: 'في الغرفة: {{count}}', participants_one: 'مشارك واحد ({{count}})', participants_other: 'عدد المشاركين: {{count}}', waiting: 'بانتظار مشاركين آخرين…',
    streams: { unavailable: 'البثوث غير متاحة', loading: 'جارٍ التحميل…', none: 'لا يوجد بث حاليًا', withWebcam: '· كاميرا الويب', watch: 'انضم للمشاهدة' },
    stream: {
      intro: 'شارك شاشتك أو الكاميرا مع الغرفة.', user: 'المستخدم {{id}}', screenOff: 'إيقاف مشاركة الشاشة', screenOn: 'مشاركة الشاشة',
      publish: 'النشر في بث المجموعة', yourScreen: 'شاشتك', nobody: 'لا أحد يشارك حتى الآن.',
    },
  },
};

export const ja: typeof fr = {
  groupVoice: {
    state: { deafened: 'スピーカーミュート', muted: 'ミュート', connected: '接続中' },
    connectedTo: '#{{name}} に接続しました', joinRefused: 'ボイス接続が拒否されました', leaveFailed: 'ボイスから退出できませんでした', shareFailed: '共有できませんでした。',
    micWaiting: 'マイクの許可を待っています…', micReady: 'マイクの準備ができました。クリックしてボイスチャンネルに参加。', join: 'ボイスに参加',
    micNeeded: 'ボイスに参加するには、Qu3nzo がマイクにアクセスする必要があります。', micEnable: 'マイクをオン', me: '自分', webcam: 'Webカメラ', you: 'あなた', ping: '{{ms}} ms',
    report: '{{name}} の発言を通報', controls: 'ボイスの操作', unmute: 'マイクのミュートを解除', mute: 'マイクをミュート', undeafen: 'サウンドをオン', deafen: 'サウンドをオフ',
    cameraOff: 'カメラを停止', cameraOn: 'カメラをオン', leave: 'ルームを退出', room: 'ルーム「{{name}}」', joinToTalk: 'ボイスに参加して話しましょう。',
    inRoom: 'ルームに {{count}} 人', participants_one: '参加者 {{count}} 人', participants_other: '参加者 {{count}} 人', waiting: 'ほかの参加者を待っています…',
    streams: { unavailable: '配信を利用できません', loading: '読み込み中…', none: '配信中のストリームはありません', withWebcam: '· Webカメラ', watch: '参加して視聴' },
    stream: {
      intro: '画面やカメラをルームに共有しましょう。', user: 'ユーザー {{id}}', screenOff: '画面共有を停止', screenOn: '画面を共有',
      publish: 'グループの Stream に公開', yourScreen: 'あなたの画面', nobody: 'まだ誰も共有していません。',
    },
  },
};

export const zh: typeof fr = {
  groupVoice: {
    state: { deafened: '已关闭声音', muted: '已静音', connected: '已连接' },
    connectedTo: '已连接到 #{{name}}', joinRefused: '语音连接被拒绝', leaveFailed: '无法退出语音', shareFailed: '无法共享。',
    micWaiting: '正在等待麦克风权限…', micReady: '麦克风已就绪。点击加入语音频道。', join: '加入语音',
    micNeeded: 'Qu3nzo 需要访问你的麦克风才能加入语音。', micEnable: '开启麦克风', me: '我', webcam: '摄像头', you: '你', ping: '{{ms}} 毫秒',
    report: '举报 {{name}} 的言论', controls: '语音控制', unmute: '取消麦克风静音', mute: '麦克风静音', undeafen: '重新开启声音', deafen: '关闭声音',
    cameraOff: '关闭摄像头', cameraOn: '开启摄像头', leave: '离开房间', room: '房间“{{name}}”', joinToTalk: '加入语音来聊天。',
    inRoom: '房间内 {{count}} 人', participants_one: '{{count}} 位参与者', participants_other: '{{count}} 位参与者', waiting: '正在等待其他参与者…',
    streams: { unavailable: '直播不可用', loading: '加载中…', none: '当前没有直播', withWebcam: '· 摄像头', watch: '加入观看' },
    stream: {
      intro: '与房间共享你的屏幕或摄像头。', user: '用户 {{id}}', screenOff: '停止共享屏幕', screenOn: '共享屏幕',
      publish: '发布到群组的 Stream', yourScreen: '你的屏幕', nobody: '暂时没有人在共享。',
    },
  },
};

export const ko: typeof fr = {
  groupVoice: {
    state: { deafened: '소리 끔', muted: '마이크 끔', connected: '연결됨' },
    connectedTo: '#{{name}}에 연결했습니다', joinRefused: '음성 연결이 거부되었습니다', leaveFailed: '음성에서 나갈 수 없습니다', shareFailed: '공유할 수 없습니다.',
    micWaiting: '마이크 권한을 기다리는 중…', micReady: '마이크 준비 완료. 클릭해서 음성 채널에 참여하세요.', join: '음성 참여',
    micNeeded: '음성에 참여하려면 Qu3nzo가 마이크에 접근해야 합니다.', micEnable: '마이크 켜기', me: '나', webcam: '웹캠', you: '나', ping: '{{ms}} ms',
    report: '{{name}}의 발언 신고', controls: '음성 컨트롤', unmute: '마이크 켜기', mute: '마이크 끄기', undeafen: '소리 다시 켜기', deafen: '소리 끄기',
    cameraOff: '카메라 끄기', cameraOn: '카메라 켜기', leave: '방 나가기', room: '방 "{{name}}"', joinToTalk: '음성에 참여해 대화하세요.',
    inRoom: '방에 {{count}}명', participants_one: '참가자 {{count}}명', participants_other: '참가자 {{count}}명', waiting: '다른 참가자를 기다리는 중…',
    streams: { unavailable: '방송을 사용할 수 없습니다', loading: '불러오는 중…', none: '진행 중인 방송이 없습니다', withWebcam: '· 웹캠', watch: '참여해서 보기' },
    stream: {
      intro: '방에 화면이나 카메라를 공유하세요.', user: '사용자 {{id}}', screenOff: '화면 공유 중지', screenOn: '화면 공유',
      publish: '그룹 Stream에 게시', yourScreen: '내 화면', nobody: '아직 아무도 공유하지 않습니다.',
    },
  },
};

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
