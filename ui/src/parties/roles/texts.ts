// Texts of party permissions: the role bits, a channel's capabilities per
// role and the member rank badge.
export const fr = {
  partyPerms: {
    defaultRole: { owner: 'Propriétaire', admin: 'Admin', moderator: 'Modérateur', member: 'Membre' },
    bit: {
      admin: { label: 'ADMIN', help: 'Override toutes les permissions' }, manageRoles: { label: 'Gérer rôles', help: 'Créer / modifier / assigner rôles' },
      manageChannels: { label: 'Gérer channels', help: 'Créer / renommer / supprimer channels' }, manageServer: { label: 'Gérer serveur', help: "Modifier la config RCON d'un channel dédié" },
      console: { label: 'Voir console', help: 'Ouvrir la console RCON live (lecture/commandes)' }, kick: { label: 'Kick', help: 'Virer un membre de la partie' },
      write: { label: 'Écrire', help: 'Envoyer des messages dans les channels text' }, speak: { label: 'Parler', help: 'Parler dans les channels vocaux' },
    },
    cap: { can_view: 'Voir', can_send: 'Écrire', can_voice: 'Vocal', can_stream: 'Diffuser' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membre', custom: 'Custom', title: 'Rang Quènzo (membre de la party)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Mise à jour refusée', role: 'Rôle', restricted: 'restreint', hostKeepsAdmin: 'host doit garder ADMIN', title: 'Permissions — #{{name}}',
    hint: 'Défaut = tout le monde. Coche un ou plusieurs rôles pour une capacité → seuls leurs porteurs y auront accès. Owner, admin et « Gérer channels » passent toujours.',
    noRoles: "Aucun rôle. Crée des rôles dans l'onglet « Rôles » pour restreindre l'accès.",
  },
};

export const en: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Owner', admin: 'Admin', moderator: 'Moderator', member: 'Member' },
    bit: {
      admin: { label: 'ADMIN', help: 'Overrides every permission' }, manageRoles: { label: 'Manage roles', help: 'Create / edit / assign roles' },
      manageChannels: { label: 'Manage channels', help: 'Create / rename / delete channels' }, manageServer: { label: 'Manage server', help: 'Edit the RCON settings of a dedicated channel' },
      console: { label: 'See console', help: 'Open the live RCON console (read/commands)' }, kick: { label: 'Kick', help: 'Kick a member out of the party' },
      write: { label: 'Write', help: 'Send messages in text channels' }, speak: { label: 'Speak', help: 'Speak in voice channels' },
    },
    cap: { can_view: 'View', can_send: 'Write', can_voice: 'Voice', can_stream: 'Stream' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Member', custom: 'Custom', title: 'Qu3nzo rank (party member)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Update refused', role: 'Role', restricted: 'restricted', hostKeepsAdmin: 'The host must keep ADMIN', title: 'Permissions — #{{name}}',
    hint: 'Default = everyone. Tick one or more roles for a capability → only their holders get it. Owner, admin and “Manage channels” always get through.',
    noRoles: 'No roles. Create roles in the “Roles” tab to restrict access.',
  },
};

export const es: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Propietario', admin: 'Admin', moderator: 'Moderador', member: 'Miembro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Anula todos los permisos' }, manageRoles: { label: 'Gestionar roles', help: 'Crear / modificar / asignar roles' },
      manageChannels: { label: 'Gestionar canales', help: 'Crear / renombrar / eliminar canales' }, manageServer: { label: 'Gestionar servidor', help: 'Modificar la configuración RCON de un canal dedicado' },
      console: { label: 'Ver consola', help: 'Abrir la consola RCON en directo (lectura/comandos)' }, kick: { label: 'Expulsar', help: 'Echar a un miembro de la partida' },
      write: { label: 'Escribir', help: 'Enviar mensajes en los canales de texto' }, speak: { label: 'Hablar', help: 'Hablar en los canales de voz' },
    },
    cap: { can_view: 'Ver', can_send: 'Escribir', can_voice: 'Voz', can_stream: 'Emitir' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Miembro', custom: 'Personalizado', title: 'Rango Qu3nzo (miembro de la partida)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Actualización rechazada', role: 'Rol', restricted: 'restringido', hostKeepsAdmin: 'El anfitrión debe conservar ADMIN', title: 'Permisos — #{{name}}',
    hint: 'Por defecto = todo el mundo. Marca uno o varios roles para una capacidad → solo quienes los tengan podrán usarla. Owner, admin y «Gestionar canales» siempre pasan.',
    noRoles: 'Ningún rol. Crea roles en la pestaña «Roles» para restringir el acceso.',
  },
};

export const de: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Eigentümer', admin: 'Admin', moderator: 'Moderator', member: 'Mitglied' },
    bit: {
      admin: { label: 'ADMIN', help: 'Setzt alle Berechtigungen außer Kraft' }, manageRoles: { label: 'Rollen verwalten', help: 'Rollen erstellen / ändern / zuweisen' },
      manageChannels: { label: 'Kanäle verwalten', help: 'Kanäle erstellen / umbenennen / löschen' }, manageServer: { label: 'Server verwalten', help: 'Die RCON-Einstellungen eines dedizierten Kanals ändern' },
      console: { label: 'Konsole sehen', help: 'Die Live-RCON-Konsole öffnen (lesen/Befehle)' }, kick: { label: 'Rauswerfen', help: 'Ein Mitglied aus der Partie werfen' },
      write: { label: 'Schreiben', help: 'Nachrichten in Textkanälen senden' }, speak: { label: 'Sprechen', help: 'In Sprachkanälen sprechen' },
    },
    cap: { can_view: 'Sehen', can_send: 'Schreiben', can_voice: 'Sprache', can_stream: 'Streamen' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Mitglied', custom: 'Eigene', title: 'Qu3nzo-Rang (Mitglied der Partie)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Aktualisierung abgelehnt', role: 'Rolle', restricted: 'eingeschränkt', hostKeepsAdmin: 'Der Host muss ADMIN behalten', title: 'Berechtigungen — #{{name}}',
    hint: 'Standard = alle. Hake eine oder mehrere Rollen für eine Fähigkeit an → nur ihre Träger erhalten sie. Owner, Admin und „Kanäle verwalten“ kommen immer durch.',
    noRoles: 'Keine Rollen. Erstelle Rollen im Tab „Rollen“, um den Zugriff einzuschränken.',
  },
};

export const it: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Proprietario', admin: 'Admin', moderator: 'Moderatore', member: 'Membro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Scavalca tutti i permessi' }, manageRoles: { label: 'Gestire ruoli', help: 'Creare / modificare / assegnare ruoli' },
      manageChannels: { label: 'Gestire canali', help: 'Creare / rinominare / eliminare canali' }, manageServer: { label: 'Gestire server', help: 'Modificare la configurazione RCON di un canale dedicato' },
      console: { label: 'Vedere console', help: 'Aprire la console RCON live (lettura/comandi)' }, kick: { label: 'Espellere', help: 'Cacciare un membro dalla partita' },
      write: { label: 'Scrivere', help: 'Inviare messaggi nei canali di testo' }, speak: { label: 'Parlare', help: 'Parlare nei canali vocali' },
    },
    cap: { can_view: 'Vedere', can_send: 'Scrivere', can_voice: 'Vocale', can_stream: 'Trasmettere' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membro', custom: 'Personalizzato', title: 'Grado Qu3nzo (membro della partita)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Aggiornamento rifiutato', role: 'Ruolo', restricted: 'limitato', hostKeepsAdmin: "L'host deve mantenere ADMIN", title: 'Permessi — #{{name}}',
    hint: 'Predefinito = tutti. Spunta uno o più ruoli per una capacità → solo chi li ha potrà usarla. Owner, admin e «Gestire canali» passano sempre.',
    noRoles: 'Nessun ruolo. Crea dei ruoli nella scheda «Ruoli» per limitare l’accesso.',
  },
};

export const pt: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Proprietário', admin: 'Admin', moderator: 'Moderador', member: 'Membro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Sobrepõe-se a todas as permissões' }, manageRoles: { label: 'Gerir funções', help: 'Criar / alterar / atribuir funções' },
      manageChannels: { label: 'Gerir canais', help: 'Criar / mudar o nome / eliminar canais' }, manageServer: { label: 'Gerir servidor', help: 'Alterar a configuração RCON de um canal dedicado' },
      console: { label: 'Ver consola', help: 'Abrir a consola RCON em direto (leitura/comandos)' }, kick: { label: 'Expulsar', help: 'Expulsar um membro da partida' },
      write: { label: 'Escrever', help: 'Enviar mensagens nos canais de texto' }, speak: { label: 'Falar', help: 'Falar nos canais de voz' },
    },
    cap: { can_view: 'Ver', can_send: 'Escrever', can_voice: 'Voz', can_stream: 'Transmitir' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membro', custom: 'Personalizado', title: 'Nível Qu3nzo (membro da partida)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Atualização recusada', role: 'Função', restricted: 'restrito', hostKeepsAdmin: 'O anfitrião tem de manter ADMIN', title: 'Permissões — #{{name}}',
    hint: 'Predefinição = toda a gente. Marca uma ou mais funções para uma capacidade → só quem as tiver terá acesso. Owner, admin e «Gerir canais» passam sempre.',
    noRoles: 'Nenhuma função. Cria funções no separador «Funções» para restringir o acesso.',
  },
};

export const ar: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'المالك', admin: 'مسؤول', moderator: 'مشرف', member: 'عضو' },
    bit: {
      admin: { label: 'مسؤول', help: 'يتجاوز كل الأذونات' }, manageRoles: { label: 'إدارة الأدوار', help: 'إنشاء / تعديل / إسناد الأدوار' },
      manageChannels: { label: 'إدارة القنوات', help: 'إنشاء / إعادة تسمية / حذف القنوات' }, manageServer: { label: 'إدارة الخادم', help: 'تعديل إعدادات RCON لقناة مخصّصة' },
      console: { label: 'عرض وحدة التحكم', help: 'فتح وحدة تحكم RCON المباشرة (قراءة/أوامر)' }, kick: { label: 'طرد', help: 'طرد عضو من المباراة' },
      write: { label: 'كتابة', help: 'إرسال رسائل في القنوات النصية' }, speak: { label: 'تحدث', help: 'التحدث في القنوات الصوتية' },
    },
    cap: { can_view: 'عرض', can_send: 'كتابة', can_voice: 'صوت', can_stream: 'بث' },
    rank: { admin: 'مسؤول', mod: 'مشرف', member: 'عضو', custom: 'مخصّص', title: 'رتبة Qu3nzo (عضو في المباراة)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'رُفض التحديث', role: 'الدور', restricted: 'مقيّد', hostKeepsAdmin: 'يجب أن يحتفظ المضيف بصلاحية المسؤول', title: 'الأذونات — #{{name}}',
    hint: 'الافتراضي = الجميع. حدّد دورًا أو أكثر لقدرة ما ← لن يصل إليها إلا حاملو هذه الأدوار. المالك والمسؤول و«إدارة القنوات» يمرّون دائمًا.',
    noRoles: 'لا توجد أدوار. أنشئ أدوارًا في تبويب «الأدوار» لتقييد الوصول.',
  },
};

export const ja: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'オーナー', admin: '管理者', moderator: 'モデレーター', member: 'メンバー' },
    bit: {
      admin: { label: '管理者', help: 'すべての権限を上書き' }, manageRoles: { label: 'ロール管理', help: 'ロールの作成・編集・付与' },
      manageChannels: { label: 'チャンネル管理', help: 'チャンネルの作成・名前変更・削除' }, manageServer: { label: 'サーバー管理', help: '専用チャンネルの RCON 設定を変更' },
      console: { label: 'コンソール表示', help: 'ライブ RCON コンソールを開く（閲覧・コマンド）' }, kick: { label: 'キック', help: 'メンバーをパーティーから追い出す' },
      write: { label: '書き込み', help: 'テキストチャンネルでメッセージを送信' }, speak: { label: '発言', help: 'ボイスチャンネルで話す' },
    },
    cap: { can_view: '閲覧', can_send: '書き込み', can_voice: 'ボイス', can_stream: '配信' },
    rank: { admin: '管理者', mod: 'モデレーター', member: 'メンバー', custom: 'カスタム', title: 'Qu3nzo ランク（パーティーのメンバー）' },
    cell: '{{perm}} — {{role}}', updateRefused: '更新が拒否されました', role: 'ロール', restricted: '制限あり', hostKeepsAdmin: 'ホストは管理者権限を保持する必要があります', title: '権限 — #{{name}}',
    hint: 'デフォルト＝全員。機能ごとに1つ以上のロールにチェックを入れると、そのロールを持つ人だけが使えます。オーナー、管理者、「チャンネル管理」は常に通過します。',
    noRoles: 'ロールがありません。アクセスを制限するには「ロール」タブでロールを作成してください。',
  },
};

export const zh: typeof fr = {
  partyPerms: {
    defaultRole: { owner: '所有者', admin: '管理员', moderator: '版主', member: '成员' },
    bit: {
      admin: { label: '管理员', help: '覆盖所有权限' }, manageRoles: { label: '管理角色', help: '创建 / 修改 / 分配角色' },
      manageChannels: { label: '管理频道', help: '创建 / 重命名 / 删除频道' }, manageServer: { label: '管理服务器', help: '修改专用频道的 RCON 配置' },
      console: { label: '查看控制台', help: '打开实时 RCON 控制台（读取/命令）' }, kick: { label: '踢出', help: '将成员踢出对局' },
      write: { label: '发言', help: '在文字频道中发送消息' }, speak: { label: '说话', help: '在语音频道中说话' },
    },
    cap: { can_view: '查看', can_send: '发言', can_voice: '语音', can_stream: '直播' },
    rank: { admin: '管理员', mod: '版主', member: '成员', custom: '自定义', title: 'Qu3nzo 等级（对局成员）' },
    cell: '{{perm}} — {{role}}', updateRefused: '更新被拒绝', role: '角色', restricted: '受限', hostKeepsAdmin: '房主必须保留管理员权限', title: '权限 — #{{name}}',
    hint: '默认 = 所有人。为某项能力勾选一个或多个角色 → 只有拥有这些角色的人才能使用。所有者、管理员和“管理频道”始终可以通过。',
    noRoles: '没有角色。请在“角色”标签页中创建角色以限制访问。',
  },
};

export const ko: typeof fr = {
  partyPerms: {
    defaultRole: { owner: '소유자', admin: '관리자', moderator: '모더레이터', member: '멤버' },
    bit: {
      admin: { label: '관리자', help: '모든 권한을 무시하고 허용' }, manageRoles: { label: '역할 관리', help: '역할 만들기 / 수정 / 부여' },
      manageChannels: { label: '채널 관리', help: '채널 만들기 / 이름 바꾸기 / 삭제' }, manageServer: { label: '서버 관리', help: '전용 채널의 RCON 설정 수정' },
      console: { label: '콘솔 보기', help: '실시간 RCON 콘솔 열기(읽기/명령)' }, kick: { label: '추방', help: '파티에서 멤버 내보내기' },
      write: { label: '쓰기', help: '텍스트 채널에 메시지 보내기' }, speak: { label: '말하기', help: '음성 채널에서 말하기' },
    },
    cap: { can_view: '보기', can_send: '쓰기', can_voice: '음성', can_stream: '방송' },
    rank: { admin: '관리자', mod: '모더레이터', member: '멤버', custom: '사용자 지정', title: 'Qu3nzo 등급(파티 멤버)' },
    cell: '{{perm}} — {{role}}', updateRefused: '업데이트가 거부되었습니다', role: '역할', restricted: '제한됨', hostKeepsAdmin: '호스트는 관리자 권한을 유지해야 합니다', title: '권한 — #{{name}}',
    hint: '기본값 = 모두. 기능에 역할을 하나 이상 체크하면 해당 역할을 가진 사람만 사용할 수 있습니다. 소유자, 관리자, "채널 관리"는 항상 통과합니다.',
    noRoles: '역할이 없습니다. 접근을 제한하려면 "역할" 탭에서 역할을 만드세요.',
  },
};

export const ru: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Владелец', admin: 'Админ', moderator: 'Модератор', member: 'Участник' },
    bit: {
      admin: { label: 'АДМИН', help: 'Перекрывает все права' }, manageRoles: { label: 'Управлять ролями', help: 'Создавать / менять / выдавать роли' },
      manageChannels: { label: 'Управлять каналами', help: 'Создавать / переименовывать / удалять каналы' }, manageServer: { label: 'Управлять сервером', help: 'Менять настройки RCON выделенного канала' },
      console: { label: 'Видеть консоль', help: 'Открывать живую консоль RCON (чтение/команды)' }, kick: { label: 'Выгонять', help: 'Выгнать участника из партии' },
      write: { label: 'Писать', help: 'Отправлять сообщения в текстовых каналах' }, speak: { label: 'Говорить', help: 'Говорить в голосовых каналах' },
    },
    cap: { can_view: 'Просмотр', can_send: 'Запись', can_voice: 'Голос', can_stream: 'Трансляция' },
    rank: { admin: 'Админ', mod: 'Модератор', member: 'Участник', custom: 'Своя', title: 'Ранг Qu3nzo (участник партии)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Обновление отклонено', role: 'Роль', restricted: 'ограничено', hostKeepsAdmin: 'Хост должен сохранить права АДМИН', title: 'Права — #{{name}}',
    hint: 'По умолчанию — все. Отметь одну или несколько ролей для возможности → доступ будет только у их владельцев. Владелец, админ и «Управлять каналами» проходят всегда.',
    noRoles: 'Ролей нет. Создай роли во вкладке «Роли», чтобы ограничить доступ.',
  },
};
