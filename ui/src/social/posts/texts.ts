// Texts of the composer's other video sources: the user's recordings on the
// media server and the clips of the linked clip-service account.
export const fr = {
  composer: {
    sources: {
      recordings: 'Mes enregistrements',
      medalClips: 'Mes clips Medal',
      loading: 'Chargement…',
      noRecording: 'Aucun enregistrement sur le serveur média.',
      recordingsFailed: 'Enregistrements indisponibles',
      noClip: 'Aucun clip public sur ton compte Medal.',
      clipsFailed: 'Clips Medal indisponibles',
      chosen: 'Vidéo choisie : {{title}}',
      remove: 'Retirer la vidéo',
      choose: 'Choisir',
      clipAddedTitle: 'Clip Medal ajouté',
      clipAddedDesc: 'Le clip a été ajouté au texte du post — il s\'affichera intégré.',
      views_one: '{{count}} vue',
      views_other: '{{count}} vues',
      signedOut: 'Reconnecte-toi pour voir tes vidéos.',
    },
  },
};

export const en = {
  composer: {
    sources: {
      recordings: 'My recordings',
      medalClips: 'My Medal clips',
      loading: 'Loading…',
      noRecording: 'No recording on the media server.',
      recordingsFailed: 'Recordings unavailable',
      noClip: 'No public clip on your Medal account.',
      clipsFailed: 'Medal clips unavailable',
      chosen: 'Chosen video: {{title}}',
      remove: 'Remove the video',
      choose: 'Choose',
      clipAddedTitle: 'Medal clip added',
      clipAddedDesc: 'The clip was added to the post text — it will show embedded.',
      views_one: '{{count}} view',
      views_other: '{{count}} views',
      signedOut: 'Sign in again to see your videos.',
    },
  },
};

export const es = {
  composer: {
    sources: {
      recordings: 'Mis grabaciones',
      medalClips: 'Mis clips de Medal',
      loading: 'Cargando…',
      noRecording: 'No hay grabaciones en el servidor multimedia.',
      recordingsFailed: 'Grabaciones no disponibles',
      noClip: 'No hay clips públicos en tu cuenta de Medal.',
      clipsFailed: 'Clips de Medal no disponibles',
      chosen: 'Vídeo elegido: {{title}}',
      remove: 'Quitar el vídeo',
      choose: 'Elegir',
      clipAddedTitle: 'Clip de Medal añadido',
      clipAddedDesc: 'El clip se ha añadido al texto de la publicación: se mostrará insertado.',
      views_one: '{{count}} visualización',
      views_other: '{{count}} visualizaciones',
      signedOut: 'Vuelve a iniciar sesión para ver tus vídeos.',
    },
  },
};

export const de = {
  composer: {
    sources: {
      recordings: 'Meine Aufzeichnungen',
      medalClips: 'Meine Medal-Clips',
      loading: 'Wird geladen…',
      noRecording: 'Keine Aufzeichnung auf dem Medienserver.',
      recordingsFailed: 'Aufzeichnungen nicht verfügbar',
      noClip: 'Kein öffentlicher Clip in deinem Medal-Konto.',
      clipsFailed: 'Medal-Clips nicht verfügbar',
      chosen: 'Ausgewähltes Video: {{title}}',
      remove: 'Video entfernen',
      choose: 'Auswählen',
      clipAddedTitle: 'Medal-Clip hinzugefügt',
      clipAddedDesc: 'Der Clip wurde dem Beitragstext hinzugefügt – er wird eingebettet angezeigt.',
      views_one: '{{count}} Aufruf',
      views_other: '{{count}} Aufrufe',
      signedOut: 'Melde dich erneut an, um deine Videos zu sehen.',
    },
  },
};

export const it = {
  composer: {
    sources: {
      recordings: 'Le mie registrazioni',
      medalClips: 'Le mie clip Medal',
      loading: 'Caricamento…',
      noRecording: 'Nessuna registrazione sul server media.',
      recordingsFailed: 'Registrazioni non disponibili',
      noClip: 'Nessuna clip pubblica sul tuo account Medal.',
      clipsFailed: 'Clip Medal non disponibili',
      chosen: 'Video scelto: {{title}}',
      remove: 'Rimuovi il video',
      choose: 'Scegli',
      clipAddedTitle: 'Clip Medal aggiunta',
      clipAddedDesc: 'La clip è stata aggiunta al testo del post — verrà mostrata incorporata.',
      views_one: '{{count}} visualizzazione',
      views_other: '{{count}} visualizzazioni',
      signedOut: 'Accedi di nuovo per vedere i tuoi video.',
    },
  },
};

export const pt = {
  composer: {
    sources: {
      recordings: 'As minhas gravações',
      medalClips: 'Os meus clipes Medal',
      loading: 'A carregar…',
      noRecording: 'Nenhuma gravação no servidor multimédia.',
      recordingsFailed: 'Gravações indisponíveis',
      noClip: 'Nenhum clipe público na tua conta Medal.',
      clipsFailed: 'Clipes Medal indisponíveis',
      chosen: 'Vídeo escolhido: {{title}}',
      remove: 'Remover o vídeo',
      choose: 'Escolher',
      clipAddedTitle: 'Clipe Medal adicionado',
      clipAddedDesc: 'O clipe foi adicionado ao texto da publicação — vai aparecer incorporado.',
      views_one: '{{count}} visualização',
      views_other: '{{count}} visualizações',
      signedOut: 'Inicia sessão novamente para veres os teus vídeos.',
    },
  },
};

export const ar = {
  composer: {
    sources: {
      recordings: 'تسجيلاتي',
      medalClips: 'مقاطعي على Medal',
      loading: 'جارٍ التحميل…',
      noRecording: 'لا توجد تسجيلات على خادم الوسائط.',
      recordingsFailed: 'التسجيلات غير متاحة',
      noClip: 'لا توجد مقاطع عامة في حسابك على Medal.',
      clipsFailed: 'مقاطع Medal غير متاحة',
      chosen: 'الفيديو المختار: {{title}}',
      remove: 'إزالة الفيديو',
      choose: 'اختيار',
      clipAddedTitle: 'تمت إضافة مقطع Medal',
      clipAddedDesc: 'أُضيف المقطع إلى نص المنشور — وسيظهر مضمّنًا.',
      views_one: '{{count}} مشاهدة',
      views_other: 'المشاهدات: {{count}}',
      signedOut: 'سجّل الدخول من جديد لرؤية فيديوهاتك.',
    },
  },
};

export const ja = {
  composer: {
    sources: {
      recordings: '自分の録画',
      medalClips: '自分の Medal クリップ',
      loading: '読み込み中…',
      noRecording: 'メディアサーバーに録画はありません。',
      recordingsFailed: '録画を利用できません',
      noClip: 'Medal アカウントに公開クリップはありません。',
      clipsFailed: 'Medal クリップを利用できません',
      chosen: '選択した動画：{{title}}',
      remove: '動画を外す',
      choose: '選択',
      clipAddedTitle: 'Medal クリップを追加しました',
      clipAddedDesc: 'クリップを投稿の本文に追加しました — 埋め込みで表示されます。',
      views_one: '{{count}} 回視聴',
      views_other: '{{count}} 回視聴',
      signedOut: '動画を見るにはもう一度ログインしてください。',
    },
  },
};

export const zh = {
  composer: {
    sources: {
      recordings: '我的录像',
      medalClips: '我的 Medal 剪辑',
      loading: '加载中…',
      noRecording: '媒体服务器上没有录像。',
      recordingsFailed: '录像不可用',
      noClip: '你的 Medal 账户中没有公开剪辑。',
      clipsFailed: 'Medal 剪辑不可用',
      chosen: '已选视频：{{title}}',
      remove: '移除视频',
      choose: '选择',
      clipAddedTitle: '已添加 Medal 剪辑',
      clipAddedDesc: '剪辑已添加到帖子正文中 — 将以嵌入形式显示。',
      views_one: '{{count}} 次观看',
      views_other: '{{count}} 次观看',
      signedOut: '重新登录后即可查看你的视频。',
    },
  },
};

export const ru = {
  composer: {
    sources: {
      recordings: 'Мои записи',
      medalClips: 'Мои клипы Medal',
      loading: 'Загрузка…',
      noRecording: 'На медиасервере нет записей.',
      recordingsFailed: 'Записи недоступны',
      noClip: 'В твоём аккаунте Medal нет публичных клипов.',
      clipsFailed: 'Клипы Medal недоступны',
      chosen: 'Выбранное видео: {{title}}',
      remove: 'Убрать видео',
      choose: 'Выбрать',
      clipAddedTitle: 'Клип Medal добавлен',
      clipAddedDesc: 'Клип добавлен в текст поста — он будет показан встроенным.',
      views_one: '{{count}} просмотр',
      views_other: 'Просмотры: {{count}}',
      signedOut: 'Войди снова, чтобы увидеть свои видео.',
    },
  },
};

export const ko = {
  composer: {
    sources: {
      recordings: '내 녹화',
      medalClips: '내 Medal 클립',
      loading: '불러오는 중…',
      noRecording: '미디어 서버에 녹화가 없어요.',
      recordingsFailed: '녹화를 불러올 수 없어요',
      noClip: 'Medal 계정에 공개 클립이 없어요.',
      clipsFailed: 'Medal 클립을 불러올 수 없어요',
      chosen: '선택한 동영상: {{title}}',
      remove: '동영상 삭제',
      choose: '선택',
      clipAddedTitle: 'Medal 클립을 추가했어요',
      clipAddedDesc: '클립이 게시물 본문에 추가되었어요 — 삽입된 형태로 표시돼요.',
      views_one: '조회수 {{count}}회',
      views_other: '조회수 {{count}}회',
      signedOut: '동영상을 보려면 다시 로그인하세요.',
    },
  },
};
