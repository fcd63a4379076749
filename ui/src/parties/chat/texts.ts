// Texts of a party channel's chat: the message list, a message's actions and
// the rich-text composer.
export const fr = {
  partyChat: {
    defaultChannel: { general: 'général', generalVoice: 'Vocal général', generalStream: 'Stream général' },
    kind: { hybrid: 'Salon', text: 'Texte', voice: 'Vocal', stream: 'Stream', dedicated: 'Dédié', system: 'Système' },
    swatch: {
      auto: 'Auto', blanc: 'Blanc', argent: 'Argent', doux: 'Doux', faible: 'Faible', hot: 'Hot', rouge: 'Rouge', rose: 'Rose', magenta: 'Magenta', orange: 'Orange', or: 'Or', jaune: 'Jaune',
      lime: 'Lime', acide: 'Acide', menthe: 'Menthe', teal: 'Teal', cyan: 'Cyan', glace: 'Glace', royal: 'Royal', indigo: 'Indigo', violet: 'Violet', mauve: 'Mauve', aucun: 'Aucun', bleu: 'Bleu',
      vert: 'Vert', ardoise: 'Ardoise',
    },
    tooLong: 'Message trop long (max {{max}} caractères)', writeForbidden: 'Écriture non autorisée dans ce salon', sendRefused: 'Envoi refusé', deleteAsk: 'Supprimer ce message ?',
    deleteRefused: 'Suppression refusée', empty: 'Aucun message — soit le premier à écrire ici.', reportTitle: 'Signaler le message', editRefused: 'Modification refusée', edited: '(modifié)',
    replyMessage: 'message', replyDeleted: 'message supprimé', deleted: 'Message supprimé.', reply: 'Répondre', edit: 'Modifier', delete: 'Supprimer', report: 'Signaler',
    composer: {
      readFailed: 'Lecture impossible', linkPrompt: 'URL du lien', notImage: 'Fichier non supporté (image attendue)', signedOut: 'Non connecté', emptyAnswer: 'Réponse vide',
      uploadRefused: 'Upload image refusé', replyingTo: 'Réponse à <name>{{name}}</name>', cancelReply: 'Annuler la réponse', toolbar: 'Mise en forme', bold: 'Gras (Ctrl/Cmd+B)',
      italic: 'Italique (Ctrl/Cmd+I)', underline: 'Souligner (Ctrl/Cmd+U)', colour: 'Couleur du texte', highlight: 'Surligner', link: 'Lien (Ctrl/Cmd+K)', emoji: 'Insérer un emoji',
      image: 'Image', message: 'Message', placeholder: 'Écris un message…', send: 'Envoyer', tooLong: 'Trop long (max {{max}} caractères de HTML)',
    },
  },
};

export const en: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'general', generalVoice: 'General voice', generalStream: 'General stream' },
    kind: { hybrid: 'Room', text: 'Text', voice: 'Voice', stream: 'Stream', dedicated: 'Dedicated', system: 'System' },
    swatch: {
      auto: 'Auto', blanc: 'White', argent: 'Silver', doux: 'Soft', faible: 'Faint', hot: 'Hot', rouge: 'Red', rose: 'Pink', magenta: 'Magenta', orange: 'Orange', or: 'Gold', jaune: 'Yellow',
      lime: 'Lime', acide: 'Acid', menthe: 'Mint', teal: 'Teal', cyan: 'Cyan', glace: 'Ice', royal: 'Royal', indigo: 'Indigo', violet: 'Violet', mauve: 'Mauve', aucun: 'None', bleu: 'Blue',
      vert: 'Green', ardoise: 'Slate',
    },
    tooLong: 'Message too long ({{max}} characters max)', writeForbidden: 'Writing is not allowed in this room', sendRefused: 'Sending refused', deleteAsk: 'Delete this message?',
    deleteRefused: 'Deletion refused', empty: 'No messages — be the first to write here.', reportTitle: 'Report the message', editRefused: 'Change refused', edited: '(edited)',
    replyMessage: 'message', replyDeleted: 'deleted message', deleted: 'Message deleted.', reply: 'Reply', edit: 'Edit', delete: 'Delete', report: 'Report',
    composer: {
      readFailed: 'Could not read the file', linkPrompt: 'Link URL', notImage: 'File not supported (an image is expected)', signedOut: 'Not signed in', emptyAnswer: 'Empty answer',
      uploadRefused: 'Image upload refused', replyingTo: 'Replying to <name>{{name}}</name>', cancelReply: 'Cancel the reply', toolbar: 'Formatting', bold: 'Bold (Ctrl/Cmd+B)',
      italic: 'Italic (Ctrl/Cmd+I)', underline: 'Underline (Ctrl/Cmd+U)', colour: 'Text colour', highlight: 'Highlight', link: 'Link (Ctrl/Cmd+K)', emoji: 'Insert an emoji',
      image: 'Image', message: 'Message', placeholder: 'Write a message…', send: 'Send', tooLong: 'Too long ({{max}} characters of HTML max)',
    },
  },
};

export const es: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'general', generalVoice: 'Voz general', generalStream: 'Stream general' },
    kind: { hybrid: 'Sala', text: 'Texto', voice: 'Voz', stream: 'Stream', dedicated: 'Dedicado', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Blanco', argent: 'Plata', doux: 'Suave', faible: 'Tenue', hot: 'Intenso', rouge: 'Rojo', rose: 'Rosa', magenta: 'Magenta', orange: 'Naranja', or: 'Oro', jaune: 'Amarillo',
      lime: 'Lima', acide: 'Ácido', menthe: 'Menta', teal: 'Verde azulado', cyan: 'Cian', glace: 'Hielo', royal: 'Real', indigo: 'Índigo', violet: 'Violeta', mauve: 'Malva', aucun: 'Ninguno', bleu: 'Azul',
      vert: 'Verde', ardoise: 'Pizarra',
    },
    tooLong: 'Mensaje demasiado largo (máx. {{max}} caracteres)', writeForbidden: 'No se permite escribir en esta sala', sendRefused: 'Envío rechazado', deleteAsk: '¿Eliminar este mensaje?',
    deleteRefused: 'Eliminación rechazada', empty: 'Ningún mensaje — sé el primero en escribir aquí.', reportTitle: 'Denunciar el mensaje', editRefused: 'Modificación rechazada', edited: '(editado)',
    replyMessage: 'mensaje', replyDeleted: 'mensaje eliminado', deleted: 'Mensaje eliminado.', reply: 'Responder', edit: 'Editar', delete: 'Eliminar', report: 'Denunciar',
    composer: {
      readFailed: 'No se pudo leer el archivo', linkPrompt: 'URL del enlace', notImage: 'Archivo no compatible (se espera una imagen)', signedOut: 'Sin sesión iniciada', emptyAnswer: 'Respuesta vacía',
      uploadRefused: 'Subida de imagen rechazada', replyingTo: 'Respuesta a <name>{{name}}</name>', cancelReply: 'Cancelar la respuesta', toolbar: 'Formato', bold: 'Negrita (Ctrl/Cmd+B)',
      italic: 'Cursiva (Ctrl/Cmd+I)', underline: 'Subrayar (Ctrl/Cmd+U)', colour: 'Color del texto', highlight: 'Resaltar', link: 'Enlace (Ctrl/Cmd+K)', emoji: 'Insertar un emoji',
      image: 'Imagen', message: 'Mensaje', placeholder: 'Escribe un mensaje…', send: 'Enviar', tooLong: 'Demasiado largo (máx. {{max}} caracteres de HTML)',
    },
  },
};

export const de: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'allgemein', generalVoice: 'Allgemeine Sprache', generalStream: 'Allgemeiner Stream' },
    kind: { hybrid: 'Raum', text: 'Text', voice: 'Sprache', stream: 'Stream', dedicated: 'Dediziert', system: 'System' },
    swatch: {
      auto: 'Auto', blanc: 'Weiß', argent: 'Silber', doux: 'Sanft', faible: 'Blass', hot: 'Knallig', rouge: 'Rot', rose: 'Rosa', magenta: 'Magenta', orange: 'Orange', or: 'Gold', jaune: 'Gelb',
      lime: 'Limette', acide: 'Säure', menthe: 'Minze', teal: 'Petrol', cyan: 'Cyan', glace: 'Eis', royal: 'Königsblau', indigo: 'Indigo', violet: 'Violett', mauve: 'Mauve', aucun: 'Keine', bleu: 'Blau',
      vert: 'Grün', ardoise: 'Schiefer',
    },
    tooLong: 'Nachricht zu lang (max. {{max}} Zeichen)', writeForbidden: 'Schreiben ist in diesem Raum nicht erlaubt', sendRefused: 'Senden abgelehnt', deleteAsk: 'Diese Nachricht löschen?',
    deleteRefused: 'Löschen abgelehnt', empty: 'Keine Nachrichten — schreib als Erster hier.', reportTitle: 'Nachricht melden', editRefused: 'Änderung abgelehnt', edited: '(bearbeitet)',
    replyMessage: 'Nachricht', replyDeleted: 'gelöschte Nachricht', deleted: 'Nachricht gelöscht.', reply: 'Antworten', edit: 'Bearbeiten', delete: 'Löschen', report: 'Melden',
    composer: {
      readFailed: 'Lesen nicht möglich', linkPrompt: 'URL des Links', notImage: 'Datei nicht unterstützt (Bild erwartet)', signedOut: 'Nicht angemeldet', emptyAnswer: 'Leere Antwort',
      uploadRefused: 'Bild-Upload abgelehnt', replyingTo: 'Antwort an <name>{{name}}</name>', cancelReply: 'Antwort abbrechen', toolbar: 'Formatierung', bold: 'Fett (Strg/Cmd+B)',
      italic: 'Kursiv (Strg/Cmd+I)', underline: 'Unterstreichen (Strg/Cmd+U)', colour: 'Textfarbe', highlight: 'Hervorheben', link: 'Link (Strg/Cmd+K)', emoji: 'Emoji einfügen',
      image: 'Bild', message: 'Nachricht', placeholder: 'Schreib eine Nachricht…', send: 'Senden', tooLong: 'Zu lang (max. {{max}} Zeichen HTML)',
    },
  },
};

export const it: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'generale', generalVoice: 'Vocale generale', generalStream: 'Stream generale' },
    kind: { hybrid: 'Stanza', text: 'Testo', voice: 'Vocale', stream: 'Stream', dedicated: 'Dedicato', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Bianco', argent: 'Argento', doux: 'Tenue', faible: 'Sbiadito', hot: 'Acceso', rouge: 'Rosso', rose: 'Rosa', magenta: 'Magenta', orange: 'Arancione', or: 'Oro', jaune: 'Giallo',
      lime: 'Lime', acide: 'Acido', menthe: 'Menta', teal: 'Verde acqua', cyan: 'Ciano', glace: 'Ghiaccio', royal: 'Reale', indigo: 'Indaco', violet: 'Viola', mauve: 'Malva', aucun: 'Nessuno', bleu: 'Blu',
      vert: 'Verde', ardoise: 'Ardesia',
    },
    tooLong: 'Messaggio troppo lungo (max {{max}} caratteri)', writeForbidden: 'Scrittura non consentita in questa stanza', sendRefused: 'Invio rifiutato', deleteAsk: 'Eliminare questo messaggio?',
    deleteRefused: 'Eliminazione rifiutata', empty: 'Nessun messaggio — sii il primo a scrivere qui.', reportTitle: 'Segnala il messaggio', editRefused: 'Modifica rifiutata', edited: '(modificato)',
    replyMessage: 'messaggio', replyDeleted: 'messaggio eliminato', deleted: 'Messaggio eliminato.', reply: 'Rispondi', edit: 'Modifica', delete: 'Elimina', report: 'Segnala',
    composer: {
      readFailed: 'Lettura non riuscita', linkPrompt: 'URL del link', notImage: 'File non supportato (serve un’immagine)', signedOut: 'Accesso non effettuato', emptyAnswer: 'Risposta vuota',
      uploadRefused: 'Caricamento immagine rifiutato', replyingTo: 'Risposta a <name>{{name}}</name>', cancelReply: 'Annulla la risposta', toolbar: 'Formattazione', bold: 'Grassetto (Ctrl/Cmd+B)',
      italic: 'Corsivo (Ctrl/Cmd+I)', underline: 'Sottolinea (Ctrl/Cmd+U)', colour: 'Colore del testo', highlight: 'Evidenzia', link: 'Link (Ctrl/Cmd+K)', emoji: 'Inserisci un emoji',
      image: 'Immagine', message: 'Messaggio', placeholder: 'Scrivi un messaggio…', send: 'Invia', tooLong: 'Troppo lungo (max {{max}} caratteri di HTML)',
    },
  },
};

export const pt: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'geral', generalVoice: 'Voz geral', generalStream: 'Stream geral' },
    kind: { hybrid: 'Sala', text: 'Texto', voice: 'Voz', stream: 'Stream', dedicated: 'Dedicado', system: 'Sistema' },
    swatch: {
      auto: 'Auto', blanc: 'Branco', argent: 'Prata', doux: 'Suave', faible: 'Ténue', hot: 'Vivo', rouge: 'Vermelho', rose: 'Rosa', magenta: 'Magenta', orange: 'Laranja', or: 'Ouro', jaune: 'Amarelo',
      lime: 'Lima', acide: 'Ácido', menthe: 'Menta', teal: 'Azul-petróleo', cyan: 'Ciano', glace: 'Gelo', royal: 'Real', indigo: 'Índigo', violet: 'Violeta', mauve: 'Malva', aucun: 'Nenhum', bleu: 'Azul',
      vert: 'Verde', ardoise: 'Ardósia',
    },
    tooLong: 'Mensagem demasiado longa (máx. {{max}} caracteres)', writeForbidden: 'Escrever não é permitido nesta sala', sendRefused: 'Envio recusado', deleteAsk: 'Eliminar esta mensagem?',
    deleteRefused: 'Eliminação recusada', empty: 'Nenhuma mensagem — sê o primeiro a escrever aqui.', reportTitle: 'Denunciar a mensagem', editRefused: 'Alteração recusada', edited: '(editado)',
    replyMessage: 'mensagem', replyDeleted: 'mensagem eliminada', deleted: 'Mensagem eliminada.', reply: 'Responder', edit: 'Editar', delete: 'Eliminar', report: 'Denunciar',
    composer: {
      readFailed: 'Não foi possível ler o ficheiro', linkPrompt: 'URL da ligação', notImage: 'Ficheiro não suportado (é esperada uma imagem)', signedOut: 'Sessão não iniciada', emptyAnswer: 'Resposta vazia',
      uploadRefused: 'Envio de imagem recusado', replyingTo: 'Resposta a <name>{{name}}</name>', cancelReply: 'Cancelar a resposta', toolbar: 'Formatação', bold: 'Negrito (Ctrl/Cmd+B)',
      italic: 'Itálico (Ctrl/Cmd+I)', underline: 'Sublinhar (Ctrl/Cmd+U)', colour: 'Cor do texto', highlight: 'Realçar', link: 'Ligação (Ctrl/Cmd+K)', emoji: 'Inserir um emoji',
      image: 'Imagem', message: 'Mensagem', placeholder: 'Escreve uma mensagem…', send: 'Enviar', tooLong: 'Demasiado longo (máx. {{max}} caracteres de HTML)',
    },
  },
};

export const ar: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'عام', generalVoice: 'الصوت العام', generalStream: 'البث العام' },
    kind: { hybrid: 'غرفة', text: 'نصية', voice: 'صوتية', stream: 'بث', dedicated: 'مخصّصة', system: 'النظام' },
    swatch: {
      auto: 'تلقائي', blanc: 'أبيض', argent: 'فضي', doux: 'هادئ', faible: 'باهت', hot: 'صارخ', rouge: 'أحمر', rose: 'وردي', magenta: 'أرجواني', orange: 'برتقالي', or: 'ذهبي', jaune: 'أصفر',
      lime: 'ليموني', acide: 'حمضي', menthe: 'نعناعي', teal: 'أزرق مخضر', cyan: 'سماوي', glace: 'جليدي', royal: 'ملكي', indigo: 'نيلي', violet: 'بنفسجي', mauve: 'خبازي', aucun: 'بلا', bleu: 'أزرق',
      vert: 'أخضر', ardoise: 'رمادي أردوازي',
    },
    tooLong: 'الرسالة طويلة جدًا ({{max}} حرف كحد أقصى)', writeForbidden: 'الكتابة غير مسموح بها في هذه الغرفة', sendRefused: 'رُفض الإرسال', deleteAsk: 'حذف هذه الرسالة؟',
    deleteRefused: 'رُفض الحذف', empty: 'لا توجد رسائل — كن أول من يكتب هنا.', reportTitle: 'الإبلاغ عن الرسالة', editRefused: 'رُفض التعديل', edited: '(معدّلة)',
    replyMessage: 'رسالة', replyDeleted: 'رسالة محذوفة', deleted: 'تم حذف الرسالة.', reply: 'رد', edit: 'تعديل', delete: 'حذف', report: 'إبلاغ',
    composer: {
      readFailed: 'تعذّرت القراءة', linkPrompt: 'عنوان الرابط', notImage: 'ملف غير مدعوم (يُتوقع صورة)', signedOut: 'غير متصل بالحساب', emptyAnswer: 'رد فارغ',
      uploadRefused: 'رُفض رفع الصورة', replyingTo: 'رد على <name>{{name}}</name>', cancelReply: 'إلغاء الرد', toolbar: 'التنسيق', bold: 'غامق (Ctrl/Cmd+B)',
      italic: 'مائل (Ctrl/Cmd+I)', underline: 'تسطير (Ctrl/Cmd+U)', colour: 'لون النص', highlight: 'تمييز', link: 'رابط (Ctrl/Cmd+K)', emoji: 'إدراج رمز تعبيري',
      image: 'صورة', message: 'رسالة', placeholder: 'اكتب رسالة…', send: 'إرسال', tooLong: 'طويل جدًا ({{max}} حرف HTML كحد أقصى)',
    },
  },
};

export const ja: typeof fr = {
  partyChat: {
    defaultChannel: { general: '一般', generalVoice: '一般ボイス', generalStream: '一般配信' },
    kind: { hybrid: 'ルーム', text: 'テキスト', voice: 'ボイス', stream: '配信', dedicated: '専用', system: 'システム' },
    swatch: {
      auto: '自動', blanc: 'ホワイト', argent: 'シルバー', doux: 'ソフト', faible: '淡色', hot: 'ホット', rouge: 'レッド', rose: 'ピンク', magenta: 'マゼンタ', orange: 'オレンジ', or: 'ゴールド', jaune: 'イエロー',
      lime: 'ライム', acide: 'アシッド', menthe: 'ミント', teal: 'ティール', cyan: 'シアン', glace: 'アイス', royal: 'ロイヤル', indigo: 'インディゴ', violet: 'バイオレット', mauve: 'モーブ', aucun: 'なし', bleu: 'ブルー',
      vert: 'グリーン', ardoise: 'スレート',
    },
    tooLong: 'メッセージが長すぎます（最大 {{max}} 文字）', writeForbidden: 'このルームでは書き込みが許可されていません', sendRefused: '送信が拒否されました', deleteAsk: 'このメッセージを削除しますか？',
    deleteRefused: '削除が拒否されました', empty: 'メッセージはありません — 最初に書き込みましょう。', reportTitle: 'メッセージを通報', editRefused: '変更が拒否されました', edited: '（編集済み）',
    replyMessage: 'メッセージ', replyDeleted: '削除されたメッセージ', deleted: 'メッセージは削除されました。', reply: '返信', edit: '編集', delete: '削除', report: '通報',
    composer: {
      readFailed: '読み込めませんでした', linkPrompt: 'リンクの URL', notImage: '対応していないファイルです（画像が必要です）', signedOut: 'ログインしていません', emptyAnswer: '空の応答',
      uploadRefused: '画像のアップロードが拒否されました', replyingTo: '<name>{{name}}</name> への返信', cancelReply: '返信をキャンセル', toolbar: '書式', bold: '太字（Ctrl/Cmd+B）',
      italic: '斜体（Ctrl/Cmd+I）', underline: '下線（Ctrl/Cmd+U）', colour: '文字色', highlight: 'ハイライト', link: 'リンク（Ctrl/Cmd+K）', emoji: '絵文字を挿入',
      image: '画像', message: 'メッセージ', placeholder: 'メッセージを入力…', send: '送信', tooLong: '長すぎます（HTML で最大 {{max}} 文字）',
    },
  },
};

export const zh: typeof fr = {
  partyChat: {
    defaultChannel: { general: '综合', generalVoice: '综合语音', generalStream: '综合直播' },
    kind: { hybrid: '房间', text: '文字', voice: '语音', stream: '直播', dedicated: '专用', system: '系统' },
    swatch: {
      auto: '自动', blanc: '白色', argent: '银色', doux: '柔和', faible: '浅淡', hot: '热烈', rouge: '红色', rose: '粉色', magenta: '品红', orange: '橙色', or: '金色', jaune: '黄色',
      lime: '青柠', acide: '荧光', menthe: '薄荷', teal: '青绿', cyan: '青色', glace: '冰蓝', royal: '宝蓝', indigo: '靛蓝', violet: '紫罗兰', mauve: '淡紫', aucun: '无', bleu: '蓝色',
      vert: '绿色', ardoise: '石板灰',
    },
    tooLong: '消息过长（最多 {{max}} 个字符）', writeForbidden: '此房间不允许发言', sendRefused: '发送被拒绝', deleteAsk: '删除这条消息？',
    deleteRefused: '删除被拒绝', empty: '暂无消息 — 来做第一个发言的人吧。', reportTitle: '举报消息', editRefused: '修改被拒绝', edited: '（已编辑）',
    replyMessage: '消息', replyDeleted: '已删除的消息', deleted: '消息已删除。', reply: '回复', edit: '编辑', delete: '删除', report: '举报',
    composer: {
      readFailed: '无法读取', linkPrompt: '链接地址', notImage: '不支持的文件（需要图片）', signedOut: '未登录', emptyAnswer: '空响应',
      uploadRefused: '图片上传被拒绝', replyingTo: '回复 <name>{{name}}</name>', cancelReply: '取消回复', toolbar: '格式', bold: '粗体（Ctrl/Cmd+B）',
      italic: '斜体（Ctrl/Cmd+I）', underline: '下划线（Ctrl/Cmd+U）', colour: '文字颜色', highlight: '高亮', link: '链接（Ctrl/Cmd+K）', emoji: '插入表情',
      image: '图片', message: '消息', placeholder: '输入消息…', send: '发送', tooLong: '过长（HTML 最多 {{max}} 个字符）',
    },
  },
};

export const ko: typeof fr = {
  partyChat: {
    defaultChannel: { general: '일반', generalVoice: '일반 음성', generalStream: '일반 방송' },
    kind: { hybrid: '방', text: '텍스트', voice: '음성', stream: '방송', dedicated: '전용', system: '시스템' },
    swatch: {
      auto: '자동', blanc: '흰색', argent: '은색', doux: '부드러운', faible: '흐린', hot: '핫', rouge: '빨강', rose: '분홍', magenta: '마젠타', orange: '주황', or: '금색', jaune: '노랑',
      lime: '라임', acide: '애시드', menthe: '민트', teal: '청록', cyan: '시안', glace: '아이스', royal: '로열', indigo: '남색', violet: '보라', mauve: '연보라', aucun: '없음', bleu: '파랑',
      vert: '초록', ardoise: '슬레이트',
    },
    tooLong: '메시지가 너무 깁니다(최대 {{max}}자)', writeForbidden: '이 방에서는 글을 쓸 수 없습니다', sendRefused: '전송이 거부되었습니다', deleteAsk: '이 메시지를 삭제할까요?',
    deleteRefused: '삭제가 거부되었습니다', empty: '메시지가 없습니다 — 첫 메시지를 남겨 보세요.', reportTitle: '메시지 신고', editRefused: '수정이 거부되었습니다', edited: '(수정됨)',
    replyMessage: '메시지', replyDeleted: '삭제된 메시지', deleted: '메시지가 삭제되었습니다.', reply: '답장', edit: '수정', delete: '삭제', report: '신고',
    composer: {
      readFailed: '읽을 수 없습니다', linkPrompt: '링크 URL', notImage: '지원하지 않는 파일입니다(이미지 필요)', signedOut: '로그인하지 않음', emptyAnswer: '빈 응답',
      uploadRefused: '이미지 업로드가 거부되었습니다', replyingTo: '<name>{{name}}</name>에게 답장', cancelReply: '답장 취소', toolbar: '서식', bold: '굵게 (Ctrl/Cmd+B)',
      italic: '기울임꼴 (Ctrl/Cmd+I)', underline: '밑줄 (Ctrl/Cmd+U)', colour: '글자 색', highlight: '강조', link: '링크 (Ctrl/Cmd+K)', emoji: '이모지 넣기',
      image: '이미지', message: '메시지', placeholder: '메시지를 입력하세요…', send: '보내기', tooLong: '너무 깁니다(HTML 최대 {{max}}자)',
    },
  },
};

export const ru: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'общий', generalVoice: 'Общий голосовой', generalStream: 'Общая трансляция' },
    kind: { hybrid: 'Комната', text: 'Текст', voice: 'Голос', stream: 'Трансляция', dedicated: 'Выделенный', system: 'Система' },
    swatch: {
      auto: 'Авто', blanc: 'Белый', argent: 'Серебристый', doux: 'Мягкий', faible: 'Бледный', hot: 'Яркий', rouge: 'Красный', rose: 'Розовый', magenta: 'Пурпурный', orange: 'Оранжевый', or: 'Золотой', jaune: 'Жёлтый',
      lime: 'Лаймовый', acide: 'Кислотный', menthe: 'Мятный', teal: 'Бирюзовый', cyan: 'Голубой', glace: 'Ледяной', royal: 'Королевский синий', indigo: 'Индиго', violet: 'Фиолетовый', mauve: 'Лиловый', aucun: 'Нет', bleu: 'Синий',
      vert: 'Зелёный', ardoise: 'Грифельный',
    },
    tooLong: 'Слишком длинное сообщение (не более {{max}} символов)', writeForbidden: 'Писать в этой комнате нельзя', sendRefused: 'Отправка отклонена', deleteAsk: 'Удалить это сообщение?',
    deleteRefused: 'Удаление отклонено', empty: 'Сообщений нет — напиши здесь первым.', reportTitle: 'Пожаловаться на сообщение', editRefused: 'Изменение отклонено', edited: '(изменено)',
    replyMessage: 'сообщение', replyDeleted: 'удалённое сообщение', deleted: 'Сообщение удалено.', reply: 'Ответить', edit: 'Изменить', delete: 'Удалить', report: 'Пожаловаться',
    composer: {
      readFailed: 'Не удалось прочитать файл', linkPrompt: 'URL ссылки', notImage: 'Файл не поддерживается (нужно изображение)', signedOut: 'Вход не выполнен', emptyAnswer: 'Пустой ответ',
      uploadRefused: 'Загрузка изображения отклонена', replyingTo: 'Ответ для <name>{{name}}</name>', cancelReply: 'Отменить ответ', toolbar: 'Форматирование', bold: 'Жирный (Ctrl/Cmd+B)',
      italic: 'Курсив (Ctrl/Cmd+I)', underline: 'Подчеркнуть (Ctrl/Cmd+U)', colour: 'Цвет текста', highlight: 'Выделить', link: 'Ссылка (Ctrl/Cmd+K)', emoji: 'Вставить эмодзи',
      image: 'Изображение', message: 'Сообщение', placeholder: 'Напиши сообщение…', send: 'Отправить', tooLong: 'Слишком длинно (не более {{max}} символов HTML)',
    },
  },
};
