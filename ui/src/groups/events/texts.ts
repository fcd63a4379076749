// Texts of a group's events: the list, each member's answer and the form of
// a new event.
export const fr = {
  groupEvents: {
    category: { meetup: 'Rencontre', tournament: 'Tournoi', 'watch-party': 'Watch-party', stream: 'Stream', association: 'Association' },
    answer: { accepted: 'Je viens', maybe: 'Peut-être', declined: 'Non' },
    form: { titleMissing: 'Donne un titre.', startMissing: 'Choisis une date de début.', startInvalid: 'Date de début invalide.', signIn: 'Connecte-toi.', title: 'Titre', start: 'Début', type: 'Type', place: 'Lieu', description: 'Description' },
    created: 'Événement créé', newEvent: 'Nouvel événement', create: 'Créer', confirmed_one: '{{count}} confirmé', confirmed_other: '{{count}} confirmés', by: 'par {{name}}', yourAnswer: 'Ta réponse',
    answerFailed: 'Réponse impossible', title: 'Événements', loadFailed: 'Chargement impossible', loading: 'Chargement…', none: 'Aucun événement à venir',
    noneHint: 'Crée le premier événement du groupe — il apparaîtra dans le calendrier et rappellera les membres le jour même.', reminderTitle: "Aujourd'hui : {{title}}",
  },
};

export const en: typeof fr = {
  groupEvents: {
    category: { meetup: 'Meetup', tournament: 'Tournament', 'watch-party': 'Watch party', stream: 'Stream', association: 'Association' },
    answer: { accepted: 'I’m coming', maybe: 'Maybe', declined: 'No' },
    form: { titleMissing: 'Give it a title.', startMissing: 'Pick a start date.', startInvalid: 'Invalid start date.', signIn: 'Sign in.', title: 'Title', start: 'Start', type: 'Type', place: 'Place', description: 'Description' },
    created: 'Event created', newEvent: 'New event', create: 'Create', confirmed_one: '{{count}} confirmed', confirmed_other: '{{count}} confirmed', by: 'by {{name}}', yourAnswer: 'Your answer',
    answerFailed: 'Could not answer', title: 'Events', loadFailed: 'Could not load', loading: 'Loading…', none: 'No upcoming events',
    noneHint: 'Create the group’s first event — it will show in the calendar and remind the members on the day.', reminderTitle: 'Today: {{title}}',
  },
};

export const es: typeof fr = {
  groupEvents: {
    category: { meetup: 'Quedada', tournament: 'Torneo', 'watch-party': 'Watch party', stream: 'Stream', association: 'Asociación' },
    answer: { accepted: 'Voy', maybe: 'Quizás', declined: 'No' },
    form: { titleMissing: 'Ponle un título.', startMissing: 'Elige una fecha de inicio.', startInvalid: 'Fecha de inicio no válida.', signIn: 'Inicia sesión.', title: 'Título', start: 'Inicio', type: 'Tipo', place: 'Lugar', description: 'Descripción' },
    created: 'Evento creado', newEvent: 'Nuevo evento', create: 'Crear', confirmed_one: '{{count}} confirmado', confirmed_other: '{{count}} confirmados', by: 'por {{name}}', yourAnswer: 'Tu respuesta',
    answerFailed: 'No se pudo responder', title: 'Eventos', loadFailed: 'No se pudo cargar', loading: 'Cargando…', none: 'Ningún evento próximo',
    noneHint: 'Crea el primer evento del grupo — aparecerá en el calendario y avisará a los miembros ese mismo día.', reminderTitle: 'Hoy: {{title}}',
  },
};

export const de: typeof fr = {
  groupEvents: {
    category: { meetup: 'Treffen', tournament: 'Turnier', 'watch-party': 'Watch-Party', stream: 'Stream', association: 'Verein' },
    answer: { accepted: 'Ich komme', maybe: 'Vielleicht', declined: 'Nein' },
    form: { titleMissing: 'Gib einen Titel an.', startMissing: 'Wähle ein Startdatum.', startInvalid: 'Ungültiges Startdatum.', signIn: 'Melde dich an.', title: 'Titel', start: 'Beginn', type: 'Typ', place: 'Ort', description: 'Beschreibung' },
    created: 'Event erstellt', newEvent: 'Neues Event', create: 'Erstellen', confirmed_one: '{{count}} bestätigt', confirmed_other: '{{count}} bestätigt', by: 'von {{name}}', yourAnswer: 'Deine Antwort',
    answerFailed: 'Antworten fehlgeschlagen', title: 'Events', loadFailed: 'Laden fehlgeschlagen', loading: 'Wird geladen…', none: 'Keine anstehenden Events',
    noneHint: 'Erstelle das erste Event der Gruppe — es erscheint im Kalender und erinnert die Mitglieder am selben Tag.', reminderTitle: 'Heute: {{title}}',
  },
};

export const it: typeof fr = {
  groupEvents: {
    category: { meetup: 'Incontro', tournament: 'Torneo', 'watch-party': 'Watch party', stream: 'Stream', association: 'Associazione' },
    answer: { accepted: 'Ci sono', maybe: 'Forse', declined: 'No' },
    form: { titleMissing: 'Dai un titolo.', startMissing: 'Scegli una data di inizio.', startInvalid: 'Data di inizio non valida.', signIn: 'Accedi.', title: 'Titolo', start: 'Inizio', type: 'Tipo', place: 'Luogo', description: 'Descrizione' },
    created: 'Evento creato', newEvent: 'Nuovo evento', create: 'Crea', confirmed_one: '{{count}} confermato', confirmed_other: '{{count}} confermati', by: 'di {{name}}', yourAnswer: 'La tua risposta',
    answerFailed: 'Risposta non riuscita', title: 'Eventi', loadFailed: 'Caricamento non riuscito', loading: 'Caricamento…', none: 'Nessun evento in arrivo',
    noneHint: 'Crea il primo evento del gruppo — apparirà nel calendario e lo ricorderà ai membri il giorno stesso.', reminderTitle: 'Oggi: {{title}}',
  },
};

export const pt: typeof fr = {
  groupEvents: {
    category: { meetup: 'Encontro', tournament: 'Torneio', 'watch-party': 'Watch party', stream: 'Stream', association: 'Associação' },
    answer: { accepted: 'Eu vou', maybe: 'Talvez', declined: 'Não' },
    form: { titleMissing: 'Dá-lhe um título.', startMissing: 'Escolhe uma data de início.', startInvalid: 'Data de início inválida.', signIn: 'Inicia sessão.', title: 'Título', start: 'Início', type: 'Tipo', place: 'Local', description: 'Descrição' },
    created: 'Evento criado', newEvent: 'Novo evento', create: 'Criar', confirmed_one: '{{count}} confirmado', confirmed_other: '{{count}} confirmados', by: 'por {{name}}', yourAnswer: 'A tua resposta',
    answerFailed: 'Não foi possível responder', title: 'Eventos', loadFailed: 'Não foi possível carregar', loading: 'A carregar…', none: 'Nenhum evento próximo',
    noneHint: 'Cria o primeiro evento do grupo — vai aparecer no calendário e lembrar os membros no próprio dia.', reminderTitle: 'Hoje: {{title}}',
  },
};

export const ar: typeof fr = {
  groupEvents: {
    category: { meetup: 'لقاء', tournament: 'بطولة', 'watch-party': 'مشاهدة جماعية', stream: 'بث', association: 'جمعية' },
    answer: { accepted: 'سأحضر', maybe: 'ربما', declined: 'لا' },
    form: { titleMissing: 'أدخل عنوانًا.', startMissing: 'اختر تاريخ البدء.', startInvalid: 'تاريخ البدء غير صالح.', signIn: 'سجّل الدخول.', title: 'العنوان', start: 'البدء', type: 'النوع', place: 'المكان', description: 'الوصف' },
    created: 'تم إنشاء الحدث', newEvent: 'حدث جديد', create: 'إنشاء', confirmed_one: 'مؤكَّد واحد ({{count}})', confirmed_other: 'عدد المؤكَّدين: {{count}}', by: 'بواسطة {{name}}', yourAnswer: 'ردّك',
    answerFailed: 'تعذّر الرد', title: 'الأحداث', loadFailed: 'تعذّر التحميل', loading: 'جارٍ التحميل…', none: 'لا توجد أحداث قادمة',
    noneHint: 'أنشئ أول حدث للمجموعة — سيظهر في التقويم ويذكّر الأعضاء في اليوم نفسه.', reminderTitle: 'اليوم: {{title}}',
  },
};

export const ja: typeof fr = {
  groupEvents: {
    category: { meetup: 'オフ会', tournament: '大会', 'watch-party': 'ウォッチパーティー', stream: '配信', association: '団体' },
    answer: { accepted: '参加する', maybe: 'たぶん', declined: '不参加' },
    form: { titleMissing: 'タイトルを入力してください。', startMissing: '開始日時を選んでください。', startInvalid: '開始日時が無効です。', signIn: 'ログインしてください。', title: 'タイトル', start: '開始', type: '種類', place: '場所', description: '説明' },
    created: 'イベントを作成しました', newEvent: '新しいイベント', create: '作成', confirmed_one: '参加確定 {{count}} 人', confirmed_other: '参加確定 {{count}} 人', by: '主催：{{name}}', yourAnswer: 'あなたの返答',
    answerFailed: '返答できませんでした', title: 'イベント', loadFailed: '読み込めませんでした', loading: '読み込み中…', none: '予定されているイベントはありません',
    noneHint: 'グループ最初のイベントを作成しましょう — カレンダーに表示され、当日にメンバーへ通知されます。', reminderTitle: '今日：{{title}}',
  },
};

export const zh: typeof fr = {
  groupEvents: {
    category: { meetup: '聚会', tournament: '比赛', 'watch-party': '一起看', stream: '直播', association: '社团' },
    answer: { accepted: '我会去', maybe: '可能', declined: '不去' },
    form: { titleMissing: '请填写标题。', startMissing: '请选择开始日期。', startInvalid: '开始日期无效。', signIn: '请登录。', title: '标题', start: '开始', type: '类型', place: '地点', description: '描述' },
    created: '活动已创建', newEvent: '新活动', create: '创建', confirmed_one: '{{count}} 人已确认', confirmed_other: '{{count}} 人已确认', by: '发起人：{{name}}', yourAnswer: '你的回复',
    answerFailed: '无法回复', title: '活动', loadFailed: '无法加载', loading: '加载中…', none: '暂无即将开始的活动',
    noneHint: '创建群组的第一个活动 — 它会显示在日历中，并在当天提醒成员。', reminderTitle: '今天：{{title}}',
  },
};

export const ko: typeof fr = {
  groupEvents: {
    category: { meetup: '모임', tournament: '토너먼트', 'watch-party': '같이 보기', stream: '방송', association: '협회' },
    answer: { accepted: '참석', maybe: '미정', declined: '불참' },
    form: { titleMissing: '제목을 입력하세요.', startMissing: '시작 날짜를 선택하세요.', startInvalid: '시작 날짜가 잘못되었습니다.', signIn: '로그인하세요.', title: '제목', start: '시작', type: '유형', place: '장소', description: '설명' },
    created: '이벤트를 만들었습니다', newEvent: '새 이벤트', create: '만들기', confirmed_one: '{{count}}명 확정', confirmed_other: '{{count}}명 확정', by: '주최: {{name}}', yourAnswer: '내 응답',
    answerFailed: '응답할 수 없습니다', title: '이벤트', loadFailed: '불러올 수 없습니다', loading: '불러오는 중…', none: '예정된 이벤트가 없습니다',
    noneHint: '그룹의 첫 이벤트를 만들어 보세요 — 캘린더에 표시되고 당일 멤버들에게 알려 줍니다.', reminderTitle: '오늘: {{title}}',
  },
};

export const ru: typeof fr = {
  groupEvents: {
    category: { meetup: 'Встреча', tournament: 'Турнир', 'watch-party': 'Совместный просмотр', stream: 'Трансляция', association: 'Объединение' },
    answer: { accepted: 'Приду', maybe: 'Возможно', declined: 'Нет' },
    form: { titleMissing: 'Укажи название.', startMissing: 'Выбери дату начала.', startInvalid: 'Неверная дата начала.', signIn: 'Войди в аккаунт.', title: 'Название', start: 'Начало', type: 'Тип', place: 'Место', description: 'Описание' },
    created: 'Событие создано', newEvent: 'Новое событие', create: 'Создать', confirmed_one: '{{count}} подтвердил', confirmed_other: 'Подтвердили: {{count}}', by: 'организатор: {{name}}', yourAnswer: 'Твой ответ',
    answerFailed: 'Не удалось ответить', title: 'События', loadFailed: 'Не удалось загрузить', loading: 'Загрузка…', none: 'Нет предстоящих событий',
    noneHint: 'Создай первое событие группы — оно появится в календаре и напомнит участникам в тот же день.', reminderTitle: 'Сегодня: {{title}}',
  },
};
