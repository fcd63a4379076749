// Texts of the app-wide stores (emoticon picker categories, profile dialog).
export const fr = {
  profileModal: {
    title: 'Profil utilisateur',
    you: "C'est toi",
    joined: 'Membre depuis le {{date}}',
  },
  emoticons: {
    pickerMine: 'Mes émoticônes',
    pickerReceived: 'Reçues',
  },
};

export const en = {
  profileModal: {
    title: 'User profile',
    you: "That's you",
    joined: 'Member since {{date}}',
  },
  emoticons: {
    pickerMine: 'My emoticons',
    pickerReceived: 'Received',
  },
};

export const es = {
  profileModal: {
    title: 'Perfil de usuario',
    you: 'Eres tú',
    joined: 'Miembro desde el {{date}}',
  },
  emoticons: {
    pickerMine: 'Mis emoticonos',
    pickerReceived: 'Recibidos',
  },
};

export const de = {
  profileModal: {
    title: 'Nutzerprofil',
    you: 'Das bist du',
    joined: 'Mitglied seit {{date}}',
  },
  emoticons: {
    pickerMine: 'Meine Emoticons',
    pickerReceived: 'Erhalten',
  },
};

export const it = {
  profileModal: {
    title: 'Profilo utente',
    you: 'Sei tu',
    joined: 'Membro dal {{date}}',
  },
  emoticons: {
    pickerMine: 'Le mie emoticon',
    pickerReceived: 'Ricevute',
  },
};

export const pt = {
  profileModal: {
    title: 'Perfil do utilizador',
    you: 'És tu',
    joined: 'Membro desde {{date}}',
  },
  emoticons: {
    pickerMine: 'Os meus emoticons',
    pickerReceived: 'Recebidos',
  },
};

export const ar = {
  profileModal: {
    title: 'الملف الشخصي للمستخدم',
    you: 'هذا أنت',
    joined: 'عضو منذ {{date}}',
  },
  emoticons: {
    pickerMine: 'وجوهي التعبيرية',
    pickerReceived: 'المستلمة',
  },
};

export const ja = {
  profileModal: {
    title: 'ユーザープロフィール',
    you: 'あなたです',
    joined: '{{date}} からのメンバー',
  },
  emoticons: {
    pickerMine: '自分のエモート',
    pickerReceived: '受け取った',
  },
};

export const zh = {
  profileModal: {
    title: '用户资料',
    you: '这是你',
    joined: '自 {{date}} 起成为成员',
  },
  emoticons: {
    pickerMine: '我的表情',
    pickerReceived: '收到的',
  },
};

export const ru = {
  profileModal: {
    title: 'Профиль пользователя',
    you: 'Это ты',
    joined: 'Участник с {{date}}',
  },
  emoticons: {
    pickerMine: 'Мои смайлики',
    pickerReceived: 'Полученные',
  },
};

export const ko = {
  profileModal: {
    title: '사용자 프로필',
    you: '나예요',
    joined: '{{date}}부터 멤버',
  },
  emoticons: {
    pickerMine: '내 이모티콘',
    pickerReceived: '받은 이모티콘',
  },
};
