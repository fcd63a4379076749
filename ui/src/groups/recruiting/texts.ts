// Texts of a group's recruiting offers and their applications.
export const fr = {
  groupRecruiting: {
    offersUnavailable: 'Offres indisponibles', applied: 'Candidature envoyée', applyFailed: 'Candidature impossible', applyTo: 'Postuler : {{title}}', apply: 'Postuler',
    message: 'Message (facultatif)', send: 'Envoyer', closed: 'Fermée', title: 'Recrutement', hasApplied: 'Candidaté', titleRequired: 'Un titre est requis', published: 'Offre publiée',
    newOfferTitle: 'Nouvelle offre de recrutement', offerTitle: 'Titre', role: 'Rôle recherché', description: 'Description', publish: 'Publier',
    applicationsUnavailable: 'Candidatures indisponibles', accepted: 'Candidat accepté', refused: 'Candidature refusée', decideFailed: 'Décision impossible', offerClosed: 'Offre fermée',
    closeFailed: 'Fermeture impossible', applications_one: '{{count}} candidature', applications_other: '{{count}} candidatures', close: 'Fermer', noApplications: 'Aucune candidature en attente.',
    accept: 'Accepter', refuse: 'Refuser', signIn: 'Connecte-toi', signInHint: 'Le recrutement requiert une session active.', newOffer: 'Nouvelle offre', loading: 'Chargement…',
    none: 'Aucune offre de recrutement',
  },
};

export const en: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Offers unavailable', applied: 'Application sent', applyFailed: 'Could not apply', applyTo: 'Apply: {{title}}', apply: 'Apply',
    message: 'Message (optional)', send: 'Send', closed: 'Closed', title: 'Recruiting', hasApplied: 'Applied', titleRequired: 'A title is required', published: 'Offer published',
    newOfferTitle: 'New recruiting offer', offerTitle: 'Title', role: 'Role wanted', description: 'Description', publish: 'Publish',
    applicationsUnavailable: 'Applications unavailable', accepted: 'Applicant accepted', refused: 'Application declined', decideFailed: 'Could not decide', offerClosed: 'Offer closed',
    closeFailed: 'Could not close', applications_one: '{{count}} application', applications_other: '{{count}} applications', close: 'Close', noApplications: 'No pending applications.',
    accept: 'Accept', refuse: 'Decline', signIn: 'Sign in', signInHint: 'Recruiting needs an active session.', newOffer: 'New offer', loading: 'Loading…',
    none: 'No recruiting offers',
  },
};

export const es: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Ofertas no disponibles', applied: 'Candidatura enviada', applyFailed: 'No se pudo enviar la candidatura', applyTo: 'Postularse: {{title}}', apply: 'Postularse',
    message: 'Mensaje (opcional)', send: 'Enviar', closed: 'Cerrada', title: 'Reclutamiento', hasApplied: 'Postulado', titleRequired: 'Se necesita un título', published: 'Oferta publicada',
    newOfferTitle: 'Nueva oferta de reclutamiento', offerTitle: 'Título', role: 'Rol buscado', description: 'Descripción', publish: 'Publicar',
    applicationsUnavailable: 'Candidaturas no disponibles', accepted: 'Candidato aceptado', refused: 'Candidatura rechazada', decideFailed: 'No se pudo decidir', offerClosed: 'Oferta cerrada',
    closeFailed: 'No se pudo cerrar', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidaturas', close: 'Cerrar', noApplications: 'Ninguna candidatura pendiente.',
    accept: 'Aceptar', refuse: 'Rechazar', signIn: 'Inicia sesión', signInHint: 'El reclutamiento requiere una sesión activa.', newOffer: 'Nueva oferta', loading: 'Cargando…',
    none: 'Ninguna oferta de reclutamiento',
  },
};

export const de: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Angebote nicht verfügbar', applied: 'Bewerbung gesendet', applyFailed: 'Bewerbung nicht möglich', applyTo: 'Bewerben: {{title}}', apply: 'Bewerben',
    message: 'Nachricht (optional)', send: 'Senden', closed: 'Geschlossen', title: 'Rekrutierung', hasApplied: 'Beworben', titleRequired: 'Ein Titel ist erforderlich', published: 'Angebot veröffentlicht',
    newOfferTitle: 'Neues Rekrutierungsangebot', offerTitle: 'Titel', role: 'Gesuchte Rolle', description: 'Beschreibung', publish: 'Veröffentlichen',
    applicationsUnavailable: 'Bewerbungen nicht verfügbar', accepted: 'Bewerber angenommen', refused: 'Bewerbung abgelehnt', decideFailed: 'Entscheidung nicht möglich', offerClosed: 'Angebot geschlossen',
    closeFailed: 'Schließen fehlgeschlagen', applications_one: '{{count}} Bewerbung', applications_other: '{{count}} Bewerbungen', close: 'Schließen', noApplications: 'Keine offenen Bewerbungen.',
    accept: 'Annehmen', refuse: 'Ablehnen', signIn: 'Melde dich an', signInHint: 'Die Rekrutierung braucht eine aktive Sitzung.', newOffer: 'Neues Angebot', loading: 'Wird geladen…',
    none: 'Keine Rekrutierungsangebote',
  },
};

export const it: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Offerte non disponibili', applied: 'Candidatura inviata', applyFailed: 'Candidatura non riuscita', applyTo: 'Candidati: {{title}}', apply: 'Candidati',
    message: 'Messaggio (facoltativo)', send: 'Invia', closed: 'Chiusa', title: 'Reclutamento', hasApplied: 'Candidato', titleRequired: 'Serve un titolo', published: 'Offerta pubblicata',
    newOfferTitle: 'Nuova offerta di reclutamento', offerTitle: 'Titolo', role: 'Ruolo cercato', description: 'Descrizione', publish: 'Pubblica',
    applicationsUnavailable: 'Candidature non disponibili', accepted: 'Candidato accettato', refused: 'Candidatura rifiutata', decideFailed: 'Decisione non riuscita', offerClosed: 'Offerta chiusa',
    closeFailed: 'Chiusura non riuscita', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidature', close: 'Chiudi', noApplications: 'Nessuna candidatura in attesa.',
    accept: 'Accetta', refuse: 'Rifiuta', signIn: 'Accedi', signInHint: 'Il reclutamento richiede una sessione attiva.', newOffer: 'Nuova offerta', loading: 'Caricamento…',
    none: 'Nessuna offerta di reclutamento',
  },
};

export const pt: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Ofertas indisponíveis', applied: 'Candidatura enviada', applyFailed: 'Não foi possível candidatar-te', applyTo: 'Candidatar-me: {{title}}', apply: 'Candidatar-me',
    message: 'Mensagem (opcional)', send: 'Enviar', closed: 'Fechada', title: 'Recrutamento', hasApplied: 'Candidatado', titleRequired: 'É preciso um título', published: 'Oferta publicada',
    newOfferTitle: 'Nova oferta de recrutamento', offerTitle: 'Título', role: 'Função procurada', description: 'Descrição', publish: 'Publicar',
    applicationsUnavailable: 'Candidaturas indisponíveis', accepted: 'Candidato aceite', refused: 'Candidatura recusada', decideFailed: 'Não foi possível decidir', offerClosed: 'Oferta fechada',
    closeFailed: 'Não foi possível fechar', applications_one: '{{count}} candidatura', applications_other: '{{count}} candidaturas', close: 'Fechar', noApplications: 'Nenhuma candidatura pendente.',
    accept: 'Aceitar', refuse: 'Recusar', signIn: 'Inicia sessão', signInHint: 'O recrutamento exige uma sessão ativa.', newOffer: 'Nova oferta', loading: 'A carregar…',
    none: 'Nenhuma oferta de recrutamento',
  },
};

export const ar: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'العروض غير متاحة', applied: 'تم إرسال الطلب', applyFailed: 'تعذّر تقديم الطلب', applyTo: 'التقدّم إلى: {{title}}', apply: 'تقدّم',
    message: 'رسالة (اختيارية)', send: 'إرسال', closed: 'مغلق', title: 'التوظيف', hasApplied: 'تم التقديم', titleRequired: 'العنوان مطلوب', published: 'تم نشر العرض',
    newOfferTitle: 'عرض توظيف جديد', offerTitle: 'العنوان', role: 'الدور المطلوب', description: 'الوصف', publish: 'نشر',
    applicationsUnavailable: 'الطلبات غير متاحة', accepted: 'تم قبول المتقدّم', refused: 'تم رفض الطلب', decideFailed: 'تعذّر اتخاذ القرار', offerClosed: 'تم إغلاق العرض',
    closeFailed: 'تعذّر الإغلاق', applications_one: 'طلب واحد ({{count}})', applications_other: 'عدد الطلبات: {{count}}', close: 'إغلاق', noApplications: 'لا توجد طلبات معلّقة.',
    accept: 'قبول', refuse: 'رفض', signIn: 'سجّل الدخول', signInHint: 'يتطلب التوظيف جلسة نشطة.', newOffer: 'عرض جديد', loading: 'جارٍ التحميل…',
    none: 'لا توجد عروض توظيف',
  },
};

export const ja: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '募集を利用できません', applied: '応募を送信しました', applyFailed: '応募できませんでした', applyTo: '応募：{{title}}', apply: '応募する',
    message: 'メッセージ（任意）', send: '送信', closed: '締め切り', title: 'メンバー募集', hasApplied: '応募済み', titleRequired: 'タイトルは必須です', published: '募集を公開しました',
    newOfferTitle: '新しいメンバー募集', offerTitle: 'タイトル', role: '募集するロール', description: '説明', publish: '公開',
    applicationsUnavailable: '応募を利用できません', accepted: '応募者を承認しました', refused: '応募を却下しました', decideFailed: '決定できませんでした', offerClosed: '募集を締め切りました',
    closeFailed: '締め切れませんでした', applications_one: '応募 {{count}} 件', applications_other: '応募 {{count}} 件', close: '締め切る', noApplications: '保留中の応募はありません。',
    accept: '承認', refuse: '却下', signIn: 'ログインしてください', signInHint: 'メンバー募集にはログインが必要です。', newOffer: '新しい募集', loading: '読み込み中…',
    none: 'メンバー募集はありません',
  },
};

export const zh: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '招募不可用', applied: '申请已发送', applyFailed: '无法申请', applyTo: '申请：{{title}}', apply: '申请',
    message: '留言（可选）', send: '发送', closed: '已关闭', title: '招募', hasApplied: '已申请', titleRequired: '需要填写标题', published: '招募已发布',
    newOfferTitle: '新的招募', offerTitle: '标题', role: '招募角色', description: '描述', publish: '发布',
    applicationsUnavailable: '申请不可用', accepted: '已接受申请人', refused: '已拒绝申请', decideFailed: '无法做出决定', offerClosed: '招募已关闭',
    closeFailed: '无法关闭', applications_one: '{{count}} 份申请', applications_other: '{{count}} 份申请', close: '关闭', noApplications: '没有待处理的申请。',
    accept: '接受', refuse: '拒绝', signIn: '请登录', signInHint: '招募需要有效的登录会话。', newOffer: '新招募', loading: '加载中…',
    none: '暂无招募',
  },
};

export const ko: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '모집 공고를 사용할 수 없습니다', applied: '지원서를 보냈습니다', applyFailed: '지원할 수 없습니다', applyTo: '지원: {{title}}', apply: '지원하기',
    message: '메시지(선택)', send: '보내기', closed: '마감', title: '모집', hasApplied: '지원함', titleRequired: '제목이 필요합니다', published: '모집 공고를 게시했습니다',
    newOfferTitle: '새 모집 공고', offerTitle: '제목', role: '모집 역할', description: '설명', publish: '게시',
    applicationsUnavailable: '지원서를 사용할 수 없습니다', accepted: '지원자를 수락했습니다', refused: '지원을 거절했습니다', decideFailed: '결정할 수 없습니다', offerClosed: '모집을 마감했습니다',
    closeFailed: '마감할 수 없습니다', applications_one: '지원서 {{count}}개', applications_other: '지원서 {{count}}개', close: '마감', noApplications: '대기 중인 지원서가 없습니다.',
    accept: '수락', refuse: '거절', signIn: '로그인하세요', signInHint: '모집 기능은 로그인 상태에서만 쓸 수 있습니다.', newOffer: '새 공고', loading: '불러오는 중…',
    none: '모집 공고가 없습니다',
  },
};

export const ru: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Вакансии недоступны', applied: 'Заявка отправлена', applyFailed: 'Не удалось подать заявку', applyTo: 'Откликнуться: {{title}}', apply: 'Откликнуться',
    message: 'Сообщение (необязательно)', send: 'Отправить', closed: 'Закрыта', title: 'Набор', hasApplied: 'Заявка подана', titleRequired: 'Нужно название', published: 'Вакансия опубликована',
    newOfferTitle: 'Новая вакансия', offerTitle: 'Название', role: 'Нужная роль', description: 'Описание', publish: 'Опубликовать',
    applicationsUnavailable: 'Заявки недоступны', accepted: 'Кандидат принят', refused: 'Заявка отклонена', decideFailed: 'Не удалось принять решение', offerClosed: 'Вакансия закрыта',
    closeFailed: 'Не удалось закрыть', applications_one: '{{count}} заявка', applications_other: 'Заявок: {{count}}', close: 'Закрыть', noApplications: 'Нет ожидающих заявок.',
    accept: 'Принять', refuse: 'Отклонить', signIn: 'Войди в аккаунт', signInHint: 'Для набора нужен вход в аккаунт.', newOffer: 'Новая вакансия', loading: 'Загрузка…',
    none: 'Вакансий нет',
  },
};
