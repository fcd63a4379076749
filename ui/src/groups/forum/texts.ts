// Texts of a group's forum: categories, the topic list, the new-topic form,
// a thread and the rich-text editor.
export const fr = {
  groupForum: {
    defaultCategory: { general: 'Général', aide: 'Aide', bugs: 'Bugs', suggestions: 'Suggestions' },
    categoryCreated: 'Catégorie créée', newCategory: 'Nouvelle catégorie', slug: 'Slug', slugExample: 'tournois_2024', name: 'Nom', emoji: 'Emoji', color: 'Couleur', create: 'Créer',
    categories: 'Catégories du forum', all: 'Tous', deleteCategory: 'Supprimer la catégorie {{name}}', emptyFirst: 'Vide la catégorie avant de la supprimer', deleteNamed: 'Supprimer {{name}}',
    topicPublished: 'Topic publié', publishFailed: 'Publication impossible', newTopic: 'Nouveau topic', category: 'Catégorie', title: 'Titre', topicBody: 'Message du topic', publish: 'Publier',
    replyFailed: 'Réponse impossible', pinned: 'Épinglé', locked: 'Verrouillé', by: 'par <author />', replies: 'Réponses', loading: 'Chargement…',
    noReplies: "Aucune réponse pour l'instant — sois le premier à répondre.", lockedNotice: 'Ce topic est verrouillé — aucune nouvelle réponse possible.', yourReply: 'Ta réponse', reply: 'Répondre',
    categoryDeleted: 'Catégorie supprimée', deleteFailed: 'Suppression impossible', search: 'Chercher un topic', noMatch: 'Aucun topic ne correspond', noTopics: 'Aucun topic',
    noTopicsHint: 'Sois le premier à lancer une discussion — clique sur « Nouveau topic ».', replyCount_one: '{{count}} réponse', replyCount_other: '{{count}} réponses', lastReply: 'dernière : {{when}}', pagerLabel: 'topic(s)',
    form: {
      slugShort: 'Le slug doit faire au moins 2 caractères.', slugLong: 'Slug trop long (max 64 caractères).', slugChars: 'Slug : a-z, 0-9, tirets et underscores uniquement.',
      nameRequired: 'Le nom est requis.', nameLong: 'Le nom ne peut excéder 128 caractères.', emojiLong: "L'emoji fait au plus 8 caractères.", colorInvalid: 'Couleur invalide (format #RGB ou #RRGGBB attendu).',
    },
    editor: {
      noReceived: 'Aucune émoticône reçue.', noOwn: 'Aucune émoticône perso. Ajoutes-en dans Réglages → Émoticônes.', noMatch: 'Aucune émoticône correspondante.', mine: 'Mes', received: 'Reçues',
      searchEmoticon: 'Chercher une émoticône', reset: 'Réinitialiser', colour: 'Couleur du texte', highlight: 'Surligner', link: 'Lien', image: 'Image (URL)', video: 'Vidéo (YouTube/Twitch)', emoticons: 'Émoticônes',
      toolbar: 'Mise en forme', bold: 'Gras', italic: 'Italique', underline: 'Souligné', strike: 'Barré', heading: 'Titre {{level}}', bulletList: 'Liste à puces', orderedList: 'Liste numérotée', table: 'Insérer un tableau',
      addColumn: '+col', addRow: '+ligne', deleteColumn: '-col', deleteRow: '-ligne', deleteTable: '×table',
      linkAddress: 'Adresse du lien', imageAddress: "Adresse de l'image", videoAddress: 'Adresse de la vidéo', placeholder: 'Rédige ton message…',
    },
  },
};

export const en: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'General', aide: 'Help', bugs: 'Bugs', suggestions: 'Suggestions' },
    categoryCreated: 'Category created', newCategory: 'New category', slug: 'Slug', slugExample: 'tournaments_2024', name: 'Name', emoji: 'Emoji', color: 'Colour', create: 'Create',
    categories: 'Forum categories', all: 'All', deleteCategory: 'Delete the category {{name}}', emptyFirst: 'Empty the category before deleting it', deleteNamed: 'Delete {{name}}',
    topicPublished: 'Topic published', publishFailed: 'Could not publish', newTopic: 'New topic', category: 'Category', title: 'Title', topicBody: 'Topic message', publish: 'Publish',
    replyFailed: 'Could not reply', pinned: 'Pinned', locked: 'Locked', by: 'by <author />', replies: 'Replies', loading: 'Loading…',
    noReplies: 'No replies yet — be the first to answer.', lockedNotice: 'This topic is locked — no new replies.', yourReply: 'Your reply', reply: 'Reply',
    categoryDeleted: 'Category deleted', deleteFailed: 'Could not delete', search: 'Search topics', noMatch: 'No topic matches', noTopics: 'No topics',
    noTopicsHint: 'Be the first to start a discussion — click “New topic”.', replyCount_one: '{{count}} reply', replyCount_other: '{{count}} replies', lastReply: 'last: {{when}}', pagerLabel: 'topic(s)',
    form: {
      slugShort: 'The slug needs at least 2 characters.', slugLong: 'Slug too long (64 characters max).', slugChars: 'Slug: a-z, 0-9, hyphens and underscores only.',
      nameRequired: 'The name is required.', nameLong: 'The name cannot exceed 128 characters.', emojiLong: 'The emoji is 8 characters at most.', colorInvalid: 'Invalid colour (#RGB or #RRGGBB expected).',
    },
    editor: {
      noReceived: 'No emoticons received.', noOwn: 'No custom emoticons. Add some in Settings → Emoticons.', noMatch: 'No matching emoticon.', mine: 'Mine', received: 'Received',
      searchEmoticon: 'Search emoticons', reset: 'Reset', colour: 'Text colour', highlight: 'Highlight', link: 'Link', image: 'Image (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatting', bold: 'Bold', italic: 'Italic', underline: 'Underline', strike: 'Strikethrough', heading: 'Heading {{level}}', bulletList: 'Bulleted list', orderedList: 'Numbered list', table: 'Insert a table',
      addColumn: '+col', addRow: '+row', deleteColumn: '-col', deleteRow: '-row', deleteTable: '×table',
      linkAddress: 'Link address', imageAddress: 'Image address', videoAddress: 'Video address', placeholder: 'Write your message…',
    },
  },
};

export const es: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'General', aide: 'Ayuda', bugs: 'Errores', suggestions: 'Sugerencias' },
    categoryCreated: 'Categoría creada', newCategory: 'Nueva categoría', slug: 'Slug', slugExample: 'torneos_2024', name: 'Nombre', emoji: 'Emoji', color: 'Color', create: 'Crear',
    categories: 'Categorías del foro', all: 'Todos', deleteCategory: 'Eliminar la categoría {{name}}', emptyFirst: 'Vacía la categoría antes de eliminarla', deleteNamed: 'Eliminar {{name}}',
    topicPublished: 'Tema publicado', publishFailed: 'No se pudo publicar', newTopic: 'Nuevo tema', category: 'Categoría', title: 'Título', topicBody: 'Mensaje del tema', publish: 'Publicar',
    replyFailed: 'No se pudo responder', pinned: 'Fijado', locked: 'Bloqueado', by: 'por <author />', replies: 'Respuestas', loading: 'Cargando…',
    noReplies: 'Aún no hay respuestas — sé el primero en responder.', lockedNotice: 'Este tema está bloqueado — no se admiten nuevas respuestas.', yourReply: 'Tu respuesta', reply: 'Responder',
    categoryDeleted: 'Categoría eliminada', deleteFailed: 'No se pudo eliminar', search: 'Buscar un tema', noMatch: 'Ningún tema coincide', noTopics: 'Ningún tema',
    noTopicsHint: 'Sé el primero en abrir una discusión — haz clic en «Nuevo tema».', replyCount_one: '{{count}} respuesta', replyCount_other: '{{count}} respuestas', lastReply: 'última: {{when}}', pagerLabel: 'tema(s)',
    form: {
      slugShort: 'El slug debe tener al menos 2 caracteres.', slugLong: 'Slug demasiado largo (máx. 64 caracteres).', slugChars: 'Slug: solo a-z, 0-9, guiones y guiones bajos.',
      nameRequired: 'El nombre es obligatorio.', nameLong: 'El nombre no puede superar los 128 caracteres.', emojiLong: 'El emoji tiene como máximo 8 caracteres.', colorInvalid: 'Color no válido (se espera #RGB o #RRGGBB).',
    },
    editor: {
      noReceived: 'No has recibido emoticonos.', noOwn: 'Ningún emoticono propio. Añádelos en Ajustes → Emoticonos.', noMatch: 'Ningún emoticono coincide.', mine: 'Míos', received: 'Recibidos',
      searchEmoticon: 'Buscar un emoticono', reset: 'Restablecer', colour: 'Color del texto', highlight: 'Resaltar', link: 'Enlace', image: 'Imagen (URL)', video: 'Vídeo (YouTube/Twitch)', emoticons: 'Emoticonos',
      toolbar: 'Formato', bold: 'Negrita', italic: 'Cursiva', underline: 'Subrayado', strike: 'Tachado', heading: 'Título {{level}}', bulletList: 'Lista con viñetas', orderedList: 'Lista numerada', table: 'Insertar una tabla',
      addColumn: '+col', addRow: '+fila', deleteColumn: '-col', deleteRow: '-fila', deleteTable: '×tabla',
      linkAddress: 'Dirección del enlace', imageAddress: 'Dirección de la imagen', videoAddress: 'Dirección del vídeo', placeholder: 'Escribe tu mensaje…',
    },
  },
};

export const de: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Allgemein', aide: 'Hilfe', bugs: 'Fehler', suggestions: 'Vorschläge' },
    categoryCreated: 'Kategorie erstellt', newCategory: 'Neue Kategorie', slug: 'Slug', slugExample: 'turniere_2024', name: 'Name', emoji: 'Emoji', color: 'Farbe', create: 'Erstellen',
    categories: 'Forenkategorien', all: 'Alle', deleteCategory: 'Kategorie {{name}} löschen', emptyFirst: 'Leere die Kategorie, bevor du sie löschst', deleteNamed: '{{name}} löschen',
    topicPublished: 'Thema veröffentlicht', publishFailed: 'Veröffentlichen fehlgeschlagen', newTopic: 'Neues Thema', category: 'Kategorie', title: 'Titel', topicBody: 'Nachricht des Themas', publish: 'Veröffentlichen',
    replyFailed: 'Antworten fehlgeschlagen', pinned: 'Angeheftet', locked: 'Gesperrt', by: 'von <author />', replies: 'Antworten', loading: 'Wird geladen…',
    noReplies: 'Noch keine Antworten — antworte als Erster.', lockedNotice: 'Dieses Thema ist gesperrt — keine neuen Antworten möglich.', yourReply: 'Deine Antwort', reply: 'Antworten',
    categoryDeleted: 'Kategorie gelöscht', deleteFailed: 'Löschen fehlgeschlagen', search: 'Thema suchen', noMatch: 'Kein Thema passt', noTopics: 'Keine Themen',
    noTopicsHint: 'Starte als Erster eine Diskussion — klicke auf „Neues Thema“.', replyCount_one: '{{count}} Antwort', replyCount_other: '{{count}} Antworten', lastReply: 'letzte: {{when}}', pagerLabel: 'Thema/Themen',
    form: {
      slugShort: 'Der Slug braucht mindestens 2 Zeichen.', slugLong: 'Slug zu lang (max. 64 Zeichen).', slugChars: 'Slug: nur a-z, 0-9, Bindestriche und Unterstriche.',
      nameRequired: 'Der Name ist erforderlich.', nameLong: 'Der Name darf 128 Zeichen nicht überschreiten.', emojiLong: 'Das Emoji hat höchstens 8 Zeichen.', colorInvalid: 'Ungültige Farbe (#RGB oder #RRGGBB erwartet).',
    },
    editor: {
      noReceived: 'Keine Emoticons erhalten.', noOwn: 'Keine eigenen Emoticons. Füge welche unter Einstellungen → Emoticons hinzu.', noMatch: 'Kein passendes Emoticon.', mine: 'Meine', received: 'Erhalten',
      searchEmoticon: 'Emoticon suchen', reset: 'Zurücksetzen', colour: 'Textfarbe', highlight: 'Hervorheben', link: 'Link', image: 'Bild (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatierung', bold: 'Fett', italic: 'Kursiv', underline: 'Unterstrichen', strike: 'Durchgestrichen', heading: 'Überschrift {{level}}', bulletList: 'Aufzählung', orderedList: 'Nummerierte Liste', table: 'Tabelle einfügen',
      addColumn: '+Spalte', addRow: '+Zeile', deleteColumn: '-Spalte', deleteRow: '-Zeile', deleteTable: '×Tabelle',
      linkAddress: 'Linkadresse', imageAddress: 'Bildadresse', videoAddress: 'Videoadresse', placeholder: 'Schreib deine Nachricht…',
    },
  },
};

export const it: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Generale', aide: 'Aiuto', bugs: 'Bug', suggestions: 'Suggerimenti' },
    categoryCreated: 'Categoria creata', newCategory: 'Nuova categoria', slug: 'Slug', slugExample: 'tornei_2024', name: 'Nome', emoji: 'Emoji', color: 'Colore', create: 'Crea',
    categories: 'Categorie del forum', all: 'Tutti', deleteCategory: 'Elimina la categoria {{name}}', emptyFirst: 'Svuota la categoria prima di eliminarla', deleteNamed: 'Elimina {{name}}',
    topicPublished: 'Discussione pubblicata', publishFailed: 'Pubblicazione non riuscita', newTopic: 'Nuova discussione', category: 'Categoria', title: 'Titolo', topicBody: 'Messaggio della discussione', publish: 'Pubblica',
    replyFailed: 'Risposta non riuscita', pinned: 'Fissata', locked: 'Bloccata', by: 'di <author />', replies: 'Risposte', loading: 'Caricamento…',
    noReplies: 'Ancora nessuna risposta — sii il primo a rispondere.', lockedNotice: 'Questa discussione è bloccata — nessuna nuova risposta possibile.', yourReply: 'La tua risposta', reply: 'Rispondi',
    categoryDeleted: 'Categoria eliminata', deleteFailed: 'Eliminazione non riuscita', search: 'Cerca una discussione', noMatch: 'Nessuna discussione corrisponde', noTopics: 'Nessuna discussione',
    noTopicsHint: 'Sii il primo ad avviare una discussione — clicca su «Nuova discussione».', replyCount_one: '{{count}} risposta', replyCount_other: '{{count}} risposte', lastReply: 'ultima: {{when}}', pagerLabel: 'discussione/i',
    form: {
      slugShort: 'Lo slug deve avere almeno 2 caratteri.', slugLong: 'Slug troppo lungo (max 64 caratteri).', slugChars: 'Slug: solo a-z, 0-9, trattini e trattini bassi.',
      nameRequired: 'Il nome è obbligatorio.', nameLong: 'Il nome non può superare 128 caratteri.', emojiLong: "L'emoji ha al massimo 8 caratteri.", colorInvalid: 'Colore non valido (atteso #RGB o #RRGGBB).',
    },
    editor: {
      noReceived: 'Nessuna emoticon ricevuta.', noOwn: 'Nessuna emoticon personale. Aggiungine in Impostazioni → Emoticon.', noMatch: 'Nessuna emoticon corrispondente.', mine: 'Mie', received: 'Ricevute',
      searchEmoticon: "Cerca un'emoticon", reset: 'Reimposta', colour: 'Colore del testo', highlight: 'Evidenzia', link: 'Link', image: 'Immagine (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticon',
      toolbar: 'Formattazione', bold: 'Grassetto', italic: 'Corsivo', underline: 'Sottolineato', strike: 'Barrato', heading: 'Titolo {{level}}', bulletList: 'Elenco puntato', orderedList: 'Elenco numerato', table: 'Inserisci una tabella',
      addColumn: '+col', addRow: '+riga', deleteColumn: '-col', deleteRow: '-riga', deleteTable: '×tabella',
      linkAddress: 'Indirizzo del link', imageAddress: "Indirizzo dell'immagine", videoAddress: 'Indirizzo del video', placeholder: 'Scrivi il tuo messaggio…',
    },
  },
};

export const pt: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Geral', aide: 'Ajuda', bugs: 'Erros', suggestions: 'Sugestões' },
    categoryCreated: 'Categoria criada', newCategory: 'Nova categoria', slug: 'Slug', slugExample: 'torneios_2024', name: 'Nome', emoji: 'Emoji', color: 'Cor', create: 'Criar',
    categories: 'Categorias do fórum', all: 'Todos', deleteCategory: 'Eliminar a categoria {{name}}', emptyFirst: 'Esvazia a categoria antes de a eliminar', deleteNamed: 'Eliminar {{name}}',
    topicPublished: 'Tópico publicado', publishFailed: 'Não foi possível publicar', newTopic: 'Novo tópico', category: 'Categoria', title: 'Título', topicBody: 'Mensagem do tópico', publish: 'Publicar',
    replyFailed: 'Não foi possível responder', pinned: 'Fixado', locked: 'Bloqueado', by: 'por <author />', replies: 'Respostas', loading: 'A carregar…',
    noReplies: 'Ainda sem respostas — sê o primeiro a responder.', lockedNotice: 'Este tópico está bloqueado — não são possíveis novas respostas.', yourReply: 'A tua resposta', reply: 'Responder',
    categoryDeleted: 'Categoria eliminada', deleteFailed: 'Não foi possível eliminar', search: 'Procurar um tópico', noMatch: 'Nenhum tópico corresponde', noTopics: 'Nenhum tópico',
    noTopicsHint: 'Sê o primeiro a iniciar uma discussão — clica em «Novo tópico».', replyCount_one: '{{count}} resposta', replyCount_other: '{{count}} respostas', lastReply: 'última: {{when}}', pagerLabel: 'tópico(s)',
    form: {
      slugShort: 'O slug deve ter pelo menos 2 caracteres.', slugLong: 'Slug demasiado longo (máx. 64 caracteres).', slugChars: 'Slug: apenas a-z, 0-9, hífenes e sublinhados.',
      nameRequired: 'O nome é obrigatório.', nameLong: 'O nome não pode exceder 128 caracteres.', emojiLong: 'O emoji tem no máximo 8 caracteres.', colorInvalid: 'Cor inválida (esperado #RGB ou #RRGGBB).',
    },
    editor: {
      noReceived: 'Nenhum emoticon recebido.', noOwn: 'Nenhum emoticon próprio. Adiciona-os em Definições → Emoticons.', noMatch: 'Nenhum emoticon corresponde.', mine: 'Meus', received: 'Recebidos',
      searchEmoticon: 'Procurar um emoticon', reset: 'Repor', colour: 'Cor do texto', highlight: 'Realçar', link: 'Ligação', image: 'Imagem (URL)', video: 'Vídeo (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatação', bold: 'Negrito', italic: 'Itálico', underline: 'Sublinhado', strike: 'Rasurado', heading: 'Título {{level}}', bulletList: 'Lista com marcas', orderedList: 'Lista numerada', table: 'Inserir uma tabela',
      addColumn: '+col', addRow: '+linha', deleteColumn: '-col', deleteRow: '-linha', deleteTable: '×tabela',
      linkAddress: 'Endereço da ligação', imageAddress: 'Endereço da imagem', videoAddress: 'Endereço do vídeo', placeholder: 'Escreve a tua mensagem…',
    },
  },
};

export const ar: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'عام', aide: 'مساعدة', bugs: 'الأخطاء', suggestions: 'الاقتراحات' },
    categoryCreated: 'تم إنشاء الفئة', newCategory: 'فئة جديدة', slug: 'المعرّف المختصر', slugExample: 'tournaments_2024', name: 'الاسم', emoji: 'رمز تعبيري', color: 'اللون', create: 'إنشاء',
    categories: 'فئات المنتدى', all: 'الكل', deleteCategory: 'حذف الفئة {{name}}', emptyFirst: 'أفرغ الفئة قبل حذفها', deleteNamed: 'حذف {{name}}',
    topicPublished: 'تم نشر الموضوع', publishFailed: 'تعذّر النشر', newTopic: 'موضوع جديد', category: 'الفئة', title: 'العنوان', topicBody: 'رسالة الموضوع', publish: 'نشر',
    replyFailed: 'تعذّر الرد', pinned: 'مثبّت', locked: 'مقفل', by: 'بواسطة <author />', replies: 'الردود', loading: 'جارٍ التحميل…',
    noReplies: 'لا توجد ردود بعد — كن أول من يرد.', lockedNotice: 'هذا الموضوع مقفل — لا يمكن إضافة ردود جديدة.', yourReply: 'ردّك', reply: 'رد',
    categoryDeleted: 'تم حذف الفئة', deleteFailed: 'تعذّر الحذف', search: 'البحث عن موضوع', noMatch: 'لا يوجد موضوع مطابق', noTopics: 'لا توجد مواضيع',
    noTopicsHint: 'كن أول من يبدأ نقاشًا — انقر على «موضوع جديد».', replyCount_one: 'رد واحد ({{count}})', replyCount_other: 'عدد الردود: {{count}}', lastReply: 'الأخير: {{when}}', pagerLabel: 'موضوع/مواضيع',
    form: {
      slugShort: 'يجب أن يتكون المعرّف المختصر من حرفين على الأقل.', slugLong: 'المعرّف المختصر طويل جدًا (64 حرفًا كحد أقصى).', slugChars: 'المعرّف المختصر: a-z و0-9 والشرطات والشرطات السفلية فقط.',
      nameRequired: 'الاسم مطلوب.', nameLong: 'لا يمكن أن يتجاوز الاسم 128 حرفًا.', emojiLong: 'الرمز التعبيري 8 أحرف على الأكثر.', colorInvalid: 'لون غير صالح (الصيغة المتوقعة #RGB أو #RRGGBB).',
    },
    editor: {
      noReceived: 'لم تتلقَّ أي رموز تعبيرية.', noOwn: 'لا توجد رموز تعبيرية خاصة بك. أضفها من الإعدادات ← الرموز التعبيرية.', noMatch: 'لا يوجد رمز تعبيري مطابق.', mine: 'رموزي', received: 'المستلمة',
      searchEmoticon: 'البحث عن رمز تعبيري', reset: 'إعادة تعيين', colour: 'لون النص', highlight: 'تمييز', link: 'رابط', image: 'صورة (URL)', video: 'فيديو (YouTube/Twitch)', emoticons: 'الرموز التعبيرية',
      toolbar: 'التنسيق', bold: 'غامق', italic: 'مائل', underline: 'تسطير', strike: 'يتوسطه خط', heading: 'عنوان {{level}}', bulletList: 'قائمة نقطية', orderedList: 'قائمة مرقّمة', table: 'إدراج جدول',
      addColumn: '+عمود', addRow: '+صف', deleteColumn: '-عمود', deleteRow: '-صف', deleteTable: '×جدول',
      linkAddress: 'عنوان الرابط', imageAddress: 'عنوان الصورة', videoAddress: 'عنوان الفيديو', placeholder: 'اكتب رسالتك…',
    },
  },
};

export const ja: typeof fr = {
  groupForum: {
    defaultCategory: { general: '一般', aide: 'ヘルプ', bugs: 'バグ', suggestions: '提案' },
    categoryCreated: 'カテゴリーを作成しました', newCategory: '新しいカテゴリー', slug: 'スラッグ', slugExample: 'tournaments_2024', name: '名前', emoji: '絵文字', color: '色', create: '作成',
    categories: 'フォーラムのカテゴリー', all: 'すべて', deleteCategory: 'カテゴリー {{name}} を削除', emptyFirst: '削除する前にカテゴリーを空にしてください', deleteNamed: '{{name}} を削除',
    topicPublished: 'トピックを公開しました', publishFailed: '公開できませんでした', newTopic: '新しいトピック', category: 'カテゴリー', title: 'タイトル', topicBody: 'トピックの本文', publish: '公開',
    replyFailed: '返信できませんでした', pinned: 'ピン留め', locked: 'ロック中', by: '投稿者：<author />', replies: '返信', loading: '読み込み中…',
    noReplies: 'まだ返信はありません — 最初に返信しましょう。', lockedNotice: 'このトピックはロックされています — 新しい返信はできません。', yourReply: 'あなたの返信', reply: '返信',
    categoryDeleted: 'カテゴリーを削除しました', deleteFailed: '削除できませんでした', search: 'トピックを検索', noMatch: '一致するトピックはありません', noTopics: 'トピックはありません',
    noTopicsHint: '最初のディスカッションを始めましょう — 「新しいトピック」をクリック。', replyCount_one: '返信 {{count}} 件', replyCount_other: '返信 {{count}} 件', lastReply: '最終：{{when}}', pagerLabel: 'トピック',
    form: {
      slugShort: 'スラッグは2文字以上にしてください。', slugLong: 'スラッグが長すぎます（最大64文字）。', slugChars: 'スラッグに使えるのは a-z、0-9、ハイフン、アンダースコアのみです。',
      nameRequired: '名前は必須です。', nameLong: '名前は128文字以内にしてください。', emojiLong: '絵文字は最大8文字です。', colorInvalid: '無効な色です（#RGB または #RRGGBB 形式）。',
    },
    editor: {
      noReceived: '受け取ったエモートはありません。', noOwn: 'マイエモートはありません。設定 → エモートで追加できます。', noMatch: '一致するエモートはありません。', mine: 'マイ', received: '受け取った',
      searchEmoticon: 'エモートを検索', reset: 'リセット', colour: '文字色', highlight: 'ハイライト', link: 'リンク', image: '画像（URL）', video: '動画（YouTube/Twitch）', emoticons: 'エモート',
      toolbar: '書式', bold: '太字', italic: '斜体', underline: '下線', strike: '取り消し線', heading: '見出し {{level}}', bulletList: '箇条書き', orderedList: '番号付きリスト', table: '表を挿入',
      addColumn: '+列', addRow: '+行', deleteColumn: '-列', deleteRow: '-行', deleteTable: '×表',
      linkAddress: 'リンクのアドレス', imageAddress: '画像のアドレス', videoAddress: '動画のアドレス', placeholder: 'メッセージを入力…',
    },
  },
};

export const zh: typeof fr = {
  groupForum: {
    defaultCategory: { general: '综合', aide: '帮助', bugs: '错误', suggestions: '建议' },
    categoryCreated: '分类已创建', newCategory: '新分类', slug: '短标识', slugExample: 'tournaments_2024', name: '名称', emoji: '表情符号', color: '颜色', create: '创建',
    categories: '论坛分类', all: '全部', deleteCategory: '删除分类 {{name}}', emptyFirst: '请先清空该分类再删除', deleteNamed: '删除 {{name}}',
    topicPublished: '主题已发布', publishFailed: '无法发布', newTopic: '新主题', category: '分类', title: '标题', topicBody: '主题内容', publish: '发布',
    replyFailed: '无法回复', pinned: '已置顶', locked: '已锁定', by: '作者：<author />', replies: '回复', loading: '加载中…',
    noReplies: '暂无回复 — 来做第一个回复的人吧。', lockedNotice: '此主题已锁定 — 无法再回复。', yourReply: '你的回复', reply: '回复',
    categoryDeleted: '分类已删除', deleteFailed: '无法删除', search: '搜索主题', noMatch: '没有匹配的主题', noTopics: '暂无主题',
    noTopicsHint: '来发起第一个讨论吧 — 点击“新主题”。', replyCount_one: '{{count}} 条回复', replyCount_other: '{{count}} 条回复', lastReply: '最后：{{when}}', pagerLabel: '个主题',
    form: {
      slugShort: '短标识至少需要 2 个字符。', slugLong: '短标识过长（最多 64 个字符）。', slugChars: '短标识只能包含 a-z、0-9、连字符和下划线。',
      nameRequired: '名称为必填项。', nameLong: '名称不能超过 128 个字符。', emojiLong: '表情符号最多 8 个字符。', colorInvalid: '颜色无效（应为 #RGB 或 #RRGGBB）。',
    },
    editor: {
      noReceived: '没有收到的表情。', noOwn: '没有自定义表情。可在 设置 → 表情 中添加。', noMatch: '没有匹配的表情。', mine: '我的', received: '收到的',
      searchEmoticon: '搜索表情', reset: '重置', colour: '文字颜色', highlight: '高亮', link: '链接', image: '图片（URL）', video: '视频（YouTube/Twitch）', emoticons: '表情',
      toolbar: '格式', bold: '粗体', italic: '斜体', underline: '下划线', strike: '删除线', heading: '标题 {{level}}', bulletList: '项目符号列表', orderedList: '编号列表', table: '插入表格',
      addColumn: '+列', addRow: '+行', deleteColumn: '-列', deleteRow: '-行', deleteTable: '×表格',
      linkAddress: '链接地址', imageAddress: '图片地址', videoAddress: '视频地址', placeholder: '输入你的消息…',
    },
  },
};

export const ko: typeof fr = {
  groupForum: {
    defaultCategory: { general: '일반', aide: '도움말', bugs: '버그', suggestions: '제안' },
    categoryCreated: '카테고리를 만들었습니다', newCategory: '새 카테고리', slug: '슬러그', slugExample: 'tournaments_2024', name: '이름', emoji: '이모지', color: '색상', create: '만들기',
    categories: '포럼 카테고리', all: '전체', deleteCategory: '카테고리 {{name}} 삭제', emptyFirst: '삭제하기 전에 카테고리를 비우세요', deleteNamed: '{{name}} 삭제',
    topicPublished: '토픽을 게시했습니다', publishFailed: '게시할 수 없습니다', newTopic: '새 토픽', category: '카테고리', title: '제목', topicBody: '토픽 내용', publish: '게시',
    replyFailed: '답글을 달 수 없습니다', pinned: '고정됨', locked: '잠김', by: '작성자: <author />', replies: '답글', loading: '불러오는 중…',
    noReplies: '아직 답글이 없습니다 — 첫 답글을 남겨 보세요.', lockedNotice: '이 토픽은 잠겨 있어 새 답글을 달 수 없습니다.', yourReply: '내 답글', reply: '답글',
    categoryDeleted: '카테고리를 삭제했습니다', deleteFailed: '삭제할 수 없습니다', search: '토픽 검색', noMatch: '일치하는 토픽이 없습니다', noTopics: '토픽 없음',
    noTopicsHint: '첫 토론을 시작해 보세요 — "새 토픽"을 클릭하세요.', replyCount_one: '답글 {{count}}개', replyCount_other: '답글 {{count}}개', lastReply: '마지막: {{when}}', pagerLabel: '토픽',
    form: {
      slugShort: '슬러그는 2자 이상이어야 합니다.', slugLong: '슬러그가 너무 깁니다(최대 64자).', slugChars: '슬러그에는 a-z, 0-9, 하이픈, 밑줄만 쓸 수 있습니다.',
      nameRequired: '이름은 필수입니다.', nameLong: '이름은 128자를 넘을 수 없습니다.', emojiLong: '이모지는 최대 8자입니다.', colorInvalid: '잘못된 색상입니다(#RGB 또는 #RRGGBB 형식).',
    },
    editor: {
      noReceived: '받은 이모티콘이 없습니다.', noOwn: '내 이모티콘이 없습니다. 설정 → 이모티콘에서 추가하세요.', noMatch: '일치하는 이모티콘이 없습니다.', mine: '내 것', received: '받은 것',
      searchEmoticon: '이모티콘 검색', reset: '초기화', colour: '글자 색', highlight: '강조', link: '링크', image: '이미지(URL)', video: '동영상(YouTube/Twitch)', emoticons: '이모티콘',
      toolbar: '서식', bold: '굵게', italic: '기울임꼴', underline: '밑줄', strike: '취소선', heading: '제목 {{level}}', bulletList: '글머리 기호 목록', orderedList: '번호 목록', table: '표 삽입',
      addColumn: '+열', addRow: '+행', deleteColumn: '-열', deleteRow: '-행', deleteTable: '×표',
      linkAddress: '링크 주소', imageAddress: '이미지 주소', videoAddress: '동영상 주소', placeholder: '메시지를 입력하세요…',
    },
  },
};

export const ru: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Общее', aide: 'Помощь', bugs: 'Ошибки', suggestions: 'Предложения' },
    categoryCreated: 'Категория создана', newCategory: 'Новая категория', slug: 'Слаг', slugExample: 'tournaments_2024', name: 'Название', emoji: 'Эмодзи', color: 'Цвет', create: 'Создать',
    categories: 'Категории форума', all: 'Все', deleteCategory: 'Удалить категорию {{name}}', emptyFirst: 'Очисти категорию перед удалением', deleteNamed: 'Удалить {{name}}',
    topicPublished: 'Тема опубликована', publishFailed: 'Не удалось опубликовать', newTopic: 'Новая тема', category: 'Категория', title: 'Заголовок', topicBody: 'Сообщение темы', publish: 'Опубликовать',
    replyFailed: 'Не удалось ответить', pinned: 'Закреплено', locked: 'Закрыто', by: 'автор: <author />', replies: 'Ответы', loading: 'Загрузка…',
    noReplies: 'Ответов пока нет — ответь первым.', lockedNotice: 'Эта тема закрыта — новые ответы невозможны.', yourReply: 'Твой ответ', reply: 'Ответить',
    categoryDeleted: 'Категория удалена', deleteFailed: 'Не удалось удалить', search: 'Искать тему', noMatch: 'Нет подходящих тем', noTopics: 'Тем нет',
    noTopicsHint: 'Начни обсуждение первым — нажми «Новая тема».', replyCount_one: '{{count}} ответ', replyCount_other: 'Ответов: {{count}}', lastReply: 'последний: {{when}}', pagerLabel: 'тем',
    form: {
      slugShort: 'Слаг должен содержать не менее 2 символов.', slugLong: 'Слишком длинный слаг (не более 64 символов).', slugChars: 'Слаг: только a-z, 0-9, дефисы и подчёркивания.',
      nameRequired: 'Название обязательно.', nameLong: 'Название не может быть длиннее 128 символов.', emojiLong: 'Эмодзи — не более 8 символов.', colorInvalid: 'Неверный цвет (ожидается #RGB или #RRGGBB).',
    },
    editor: {
      noReceived: 'Полученных смайлов нет.', noOwn: 'Своих смайлов нет. Добавь их в Настройки → Смайлы.', noMatch: 'Подходящих смайлов нет.', mine: 'Мои', received: 'Полученные',
      searchEmoticon: 'Искать смайл', reset: 'Сбросить', colour: 'Цвет текста', highlight: 'Выделить', link: 'Ссылка', image: 'Изображение (URL)', video: 'Видео (YouTube/Twitch)', emoticons: 'Смайлы',
      toolbar: 'Форматирование', bold: 'Жирный', italic: 'Курсив', underline: 'Подчёркнутый', strike: 'Зачёркнутый', heading: 'Заголовок {{level}}', bulletList: 'Маркированный список', orderedList: 'Нумерованный список', table: 'Вставить таблицу',
      addColumn: '+столбец', addRow: '+строка', deleteColumn: '-столбец', deleteRow: '-строка', deleteTable: '×таблица',
      linkAddress: 'Адрес ссылки', imageAddress: 'Адрес изображения', videoAddress: 'Адрес видео', placeholder: 'Напиши сообщение…',
    },
  },
};
