// Texts of the app-wide stores (emoticon picker categories, profile dialog, family mode PIN).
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
  familySafe: {
    pin: {
      format: 'PIN doit faire 4 chiffres',
      mismatch: 'Les PINs ne correspondent pas',
      locked: "Verrouillé temporairement (trop d'erreurs)",
      badCurrent: 'PIN actuel incorrect',
      bad: 'PIN incorrect',
    },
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
  familySafe: {
    pin: {
      format: 'The PIN must be 4 digits',
      mismatch: 'The PINs do not match',
      locked: 'Temporarily locked (too many errors)',
      badCurrent: 'Current PIN incorrect',
      bad: 'Incorrect PIN',
    },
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
  familySafe: {
    pin: {
      format: 'El PIN debe tener 4 cifras',
      mismatch: 'Los PIN no coinciden',
      locked: 'Bloqueado temporalmente (demasiados errores)',
      badCurrent: 'PIN actual incorrecto',
      bad: 'PIN incorrecto',
    },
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
  familySafe: {
    pin: {
      format: 'Die PIN muss 4 Ziffern haben',
      mismatch: 'Die PINs stimmen nicht überein',
      locked: 'Vorübergehend gesperrt (zu viele Fehler)',
      badCurrent: 'Aktuelle PIN falsch',
      bad: 'Falsche PIN',
    },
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
  familySafe: {
    pin: {
      format: 'Il PIN deve avere 4 cifre',
      mismatch: 'I PIN non corrispondono',
      locked: 'Bloccato temporaneamente (troppi errori)',
      badCurrent: 'PIN attuale errato',
      bad: 'PIN errato',
    },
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
  familySafe: {
    pin: {
      format: 'O PIN deve ter 4 algarismos',
      mismatch: 'Os PIN não coincidem',
      locked: 'Bloqueado temporariamente (demasiados erros)',
      badCurrent: 'PIN atual incorreto',
      bad: 'PIN incorreto',
    },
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
  familySafe: {
    pin: {
      format: 'يجب أن يتكون رمز PIN من 4 أرقام',
      mismatch: 'رمزا PIN غير متطابقين',
      locked: 'مقفل مؤقتًا (أخطاء كثيرة)',
      badCurrent: 'رمز PIN الحالي غير صحيح',
      bad: 'رمز PIN غير صحيح',
    },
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
  familySafe: {
    pin: {
      format: 'PIN は 4 桁にしてください',
      mismatch: 'PIN が一致しません',
      locked: '一時的にロックされています（エラーが多すぎます）',
      badCurrent: '現在の PIN が正しくありません',
      bad: 'PIN が正しくありません',
    },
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
  familySafe: {
    pin: {
      format: 'PIN 必须为 4 位数字',
      mismatch: '两次输入的 PIN 不一致',
      locked: '已暂时锁定（错误次数过多）',
      badCurrent: '当前 PIN 不正确',
      bad: 'PIN 不正确',
    },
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
  familySafe: {
    pin: {
      format: 'PIN должен состоять из 4 цифр',
      mismatch: 'PIN-коды не совпадают',
      locked: 'Временно заблокировано (слишком много ошибок)',
      badCurrent: 'Текущий PIN неверен',
      bad: 'Неверный PIN',
    },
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
  familySafe: {
    pin: {
      format: 'PIN은 4자리 숫자여야 해요',
      mismatch: 'PIN이 일치하지 않아요',
      locked: '일시적으로 잠겼어요 (오류가 너무 많아요)',
      badCurrent: '현재 PIN이 올바르지 않아요',
      bad: 'PIN이 올바르지 않아요',
    },
  },
};
