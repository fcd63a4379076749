// Texts of a party channel's stream tab and its voice cards.
export const fr = {
  partyStream: {
    speaking: 'Parle…', shareRefused: 'Seul le créateur peut diffuser dans cette partie.',
    title: { host: 'Diffusion du créateur — #{{channel}}', screen: '🔴 Tu partages ton écran dans #{{channel}}', camera: '🔴 Ta caméra est partagée dans #{{channel}}', idle: 'Partage écran ou caméra dans #{{channel}}' },
    fullScreen: 'Plein écran — {{name}}', unavailable: 'Stream indisponible.', forbidden: 'Diffusion non autorisée dans ce salon',
    shareOnly: 'Cette partie est de type Partage écran : seul le créateur diffuse. Tu reçois son flux et son audio en direct.',
    joinFirst: 'Tu dois rejoindre le vocal du salon pour que les autres reçoivent ton partage et ta voix.', mine: 'Mon partage', myScreen: 'Mon écran', myCamera: 'Ma caméra',
    theirCamera: '{{name}} — caméra', none: 'Aucun partage en cours.', shareError: 'Partage refusé : {{error}}', leave: 'Quitter',
  },
};

export const en: typeof fr = {
  partyStream: {
    speaking: 'Speaking…', shareRefused: 'Only the creator can stream in this party.',
    title: { host: 'Creator’s stream — #{{channel}}', screen: '🔴 You are sharing your screen in #{{channel}}', camera: '🔴 Your camera is shared in #{{channel}}', idle: 'Share your screen or camera in #{{channel}}' },
    fullScreen: 'Full screen — {{name}}', unavailable: 'Stream unavailable.', forbidden: 'Streaming is not allowed in this room',
    shareOnly: 'This is a Screen share party: only the creator streams. You get their video and audio live.',
    joinFirst: 'Join the room’s voice so the others receive your share and your voice.', mine: 'My share', myScreen: 'My screen', myCamera: 'My camera',
    theirCamera: '{{name}} — camera', none: 'Nothing is being shared.', shareError: 'Sharing refused: {{error}}', leave: 'Leave',
  },
};

export const es: typeof fr = {
  partyStream: {
    speaking: 'Hablando…', shareRefused: 'Solo el creador puede emitir en esta partida.',
    title: { host: 'Emisión del creador — #{{channel}}', screen: '🔴 Estás compartiendo tu pantalla en #{{channel}}', camera: '🔴 Tu cámara se comparte en #{{channel}}', idle: 'Comparte pantalla o cámara en #{{channel}}' },
    fullScreen: 'Pantalla completa — {{name}}', unavailable: 'Stream no disponible.', forbidden: 'No se permite emitir en esta sala',
    shareOnly: 'Esta partida es de tipo Compartir pantalla: solo emite el creador. Recibes su imagen y su audio en directo.',
    joinFirst: 'Tienes que unirte a la voz de la sala para que los demás reciban lo que compartes y tu voz.', mine: 'Lo que comparto', myScreen: 'Mi pantalla', myCamera: 'Mi cámara',
    theirCamera: '{{name}} — cámara', none: 'Nadie está compartiendo.', shareError: 'Compartir rechazado: {{error}}', leave: 'Salir',
  },
};

export const de: typeof fr = {
  partyStream: {
    speaking: 'Spricht…', shareRefused: 'Nur der Ersteller kann in dieser Partie streamen.',
    title: { host: 'Stream des Erstellers — #{{channel}}', screen: '🔴 Du teilst deinen Bildschirm in #{{channel}}', camera: '🔴 Deine Kamera wird in #{{channel}} geteilt', idle: 'Bildschirm oder Kamera in #{{channel}} teilen' },
    fullScreen: 'Vollbild — {{name}}', unavailable: 'Stream nicht verfügbar.', forbidden: 'Streamen ist in diesem Raum nicht erlaubt',
    shareOnly: 'Diese Partie ist vom Typ Bildschirmfreigabe: Nur der Ersteller streamt. Du bekommst sein Bild und seinen Ton live.',
    joinFirst: 'Tritt der Sprache des Raums bei, damit die anderen deine Freigabe und deine Stimme empfangen.', mine: 'Meine Freigabe', myScreen: 'Mein Bildschirm', myCamera: 'Meine Kamera',
    theirCamera: '{{name}} — Kamera', none: 'Gerade wird nichts geteilt.', shareError: 'Teilen abgelehnt: {{error}}', leave: 'Verlassen',
  },
};

export const it: typeof fr = {
  partyStream: {
    speaking: 'Parla…', shareRefused: 'Solo il creatore può trasmettere in questa partita.',
    title: { host: 'Trasmissione del creatore — #{{channel}}', screen: '🔴 Stai condividendo lo schermo in #{{channel}}', camera: '🔴 La tua fotocamera è condivisa in #{{channel}}', idle: 'Condividi schermo o fotocamera in #{{channel}}' },
    fullScreen: 'Schermo intero — {{name}}', unavailable: 'Stream non disponibile.', forbidden: 'Trasmissione non consentita in questa stanza',
    shareOnly: 'Questa partita è di tipo Condivisione schermo: trasmette solo il creatore. Ricevi il suo video e il suo audio in diretta.',
    joinFirst: 'Devi entrare nella vocale della stanza perché gli altri ricevano la tua condivisione e la tua voce.', mine: 'La mia condivisione', myScreen: 'Il mio schermo', myCamera: 'La mia fotocamera',
    theirCamera: '{{name}} — fotocamera', none: 'Nessuna condivisione in corso.', shareError: 'Condivisione rifiutata: {{error}}', leave: 'Esci',
  },
};

export const pt: typeof fr = {
  partyStream: {
    speaking: 'A falar…', shareRefused: 'Só o criador pode transmitir nesta partida.',
    title: { host: 'Transmissão do criador — #{{channel}}', screen: '🔴 Estás a partilhar o teu ecrã em #{{channel}}', camera: '🔴 A tua câmara está partilhada em #{{channel}}', idle: 'Partilha o ecrã ou a câmara em #{{channel}}' },
    fullScreen: 'Ecrã inteiro — {{name}}', unavailable: 'Stream indisponível.', forbidden: 'Transmitir não é permitido nesta sala',
    shareOnly: 'Esta partida é do tipo Partilha de ecrã: só o criador transmite. Recebes a imagem e o áudio dele em direto.',
    joinFirst: 'Tens de entrar na voz da sala para que os outros recebam a tua partilha e a tua voz.', mine: 'A minha partilha', myScreen: 'O meu ecrã', myCamera: 'A minha câmara',
    theirCamera: '{{name}} — câmara', none: 'Nenhuma partilha a decorrer.', shareError: 'Partilha recusada: {{error}}', leave: 'Sair',
  },
};

export const ar: typeof fr = {
  partyStream: {
    speaking: 'يتحدث…', shareRefused: 'المنشئ وحده يمكنه البث في هذه المباراة.',
    title: { host: 'بث المنشئ — #{{channel}}', screen: '🔴 أنت تشارك شاشتك في #{{channel}}', camera: '🔴 الكاميرا الخاصة بك مُشاركة في #{{channel}}', idle: 'شارك الشاشة أو الكاميرا في #{{channel}}' },
    fullScreen: 'ملء الشاشة — {{name}}', unavailable: 'البث غير متاح.', forbidden: 'البث غير مسموح به في هذه الغرفة',
    shareOnly: 'هذه المباراة من نوع مشاركة الشاشة: المنشئ وحده يبث. تتلقى صورته وصوته مباشرة.',
    joinFirst: 'يجب أن تنضم إلى صوت الغرفة ليتلقى الآخرون مشاركتك وصوتك.', mine: 'مشاركتي', myScreen: 'شاشتي', myCamera: 'الكاميرا الخاصة بي',
    theirCamera: '{{name}} — الكاميرا', none: 'لا توجد مشاركة حاليًا.', shareError: 'رُفضت المشاركة: {{error}}', leave: 'مغادرة',
  },
};

export const ja: typeof fr = {
  partyStream: {
    speaking: '話し中…', shareRefused: 'このパーティーで配信できるのは作成者だけです。',
    title: { host: '作成者の配信 — #{{channel}}', screen: '🔴 #{{channel}} で画面を共有中', camera: '🔴 #{{channel}} でカメラを共有中', idle: '#{{channel}} で画面やカメラを共有' },
    fullScreen: '全画面 — {{name}}', unavailable: '配信を利用できません。', forbidden: 'このルームでは配信が許可されていません',
    shareOnly: 'このパーティーは画面共有タイプです：配信するのは作成者だけで、その映像と音声をライブで受け取ります。',
    joinFirst: 'ほかの人にあなたの共有と声を届けるには、ルームのボイスに参加してください。', mine: '自分の共有', myScreen: '自分の画面', myCamera: '自分のカメラ',
    theirCamera: '{{name}} — カメラ', none: '共有中のものはありません。', shareError: '共有が拒否されました：{{error}}', leave: '退出',
  },
};

export const zh: typeof fr = {
  partyStream: {
    speaking: '正在说话…', shareRefused: '只有创建者可以在此对局中直播。',
    title: { host: '创建者的直播 — #{{channel}}', screen: '🔴 你正在 #{{channel}} 共享屏幕', camera: '🔴 你的摄像头正在 #{{channel}} 共享', idle: '在 #{{channel}} 共享屏幕或摄像头' },
    fullScreen: '全屏 — {{name}}', unavailable: '直播不可用。', forbidden: '此房间不允许直播',
    shareOnly: '这是屏幕共享类型的对局：只有创建者直播，你会实时收到其画面和声音。',
    joinFirst: '你需要加入房间的语音，其他人才能收到你的共享和声音。', mine: '我的共享', myScreen: '我的屏幕', myCamera: '我的摄像头',
    theirCamera: '{{name}} — 摄像头', none: '当前没有共享。', shareError: '共享被拒绝：{{error}}', leave: '离开',
  },
};

export const ko: typeof fr = {
  partyStream: {
    speaking: '말하는 중…', shareRefused: '이 파티에서는 만든 사람만 방송할 수 있습니다.',
    title: { host: '만든 사람의 방송 — #{{channel}}', screen: '🔴 #{{channel}}에서 화면을 공유 중', camera: '🔴 #{{channel}}에서 카메라를 공유 중', idle: '#{{channel}}에서 화면이나 카메라 공유' },
    fullScreen: '전체 화면 — {{name}}', unavailable: '방송을 사용할 수 없습니다.', forbidden: '이 방에서는 방송할 수 없습니다',
    shareOnly: '이 파티는 화면 공유 유형입니다: 만든 사람만 방송하며, 그 화면과 소리를 실시간으로 받습니다.',
    joinFirst: '다른 사람이 내 공유와 목소리를 받으려면 방의 음성에 참여해야 합니다.', mine: '내 공유', myScreen: '내 화면', myCamera: '내 카메라',
    theirCamera: '{{name}} — 카메라', none: '공유 중인 것이 없습니다.', shareError: '공유가 거부되었습니다: {{error}}', leave: '나가기',
  },
};

export const ru: typeof fr = {
  partyStream: {
    speaking: 'Говорит…', shareRefused: 'В этой партии транслировать может только создатель.',
    title: { host: 'Трансляция создателя — #{{channel}}', screen: '🔴 Ты показываешь экран в #{{channel}}', camera: '🔴 Твоя камера показывается в #{{channel}}', idle: 'Показ экрана или камеры в #{{channel}}' },
    fullScreen: 'Во весь экран — {{name}}', unavailable: 'Трансляция недоступна.', forbidden: 'Транслировать в этой комнате нельзя',
    shareOnly: 'Эта партия с показом экрана: транслирует только создатель. Ты получаешь его картинку и звук вживую.',
    joinFirst: 'Войди в голосовой этой комнаты, чтобы другие получали твой показ и голос.', mine: 'Мой показ', myScreen: 'Мой экран', myCamera: 'Моя камера',
    theirCamera: '{{name}} — камера', none: 'Сейчас ничего не показывают.', shareError: 'Показ отклонён: {{error}}', leave: 'Выйти',
  },
};
