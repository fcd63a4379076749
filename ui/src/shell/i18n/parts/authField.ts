// Texts of the sign-in forms' field errors, shown when the back end names the field but sends no sentence.
export const fr = {
  authField: {
    EMAIL_TAKEN: 'Cet email est déjà associé à un compte',
    USERNAME_TAKEN: 'Ce pseudo est déjà pris',
    USERNAME_RESERVED: 'Ce pseudo est réservé.',
  },
};

export const en: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'This email is already linked to an account',
    USERNAME_TAKEN: 'This username is already taken',
    USERNAME_RESERVED: 'This username is reserved.',
  },
};

export const es: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Este correo ya está asociado a una cuenta',
    USERNAME_TAKEN: 'Este nombre de usuario ya está ocupado',
    USERNAME_RESERVED: 'Este nombre de usuario está reservado.',
  },
};

export const de: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Diese E-Mail ist bereits mit einem Konto verknüpft',
    USERNAME_TAKEN: 'Dieser Benutzername ist bereits vergeben',
    USERNAME_RESERVED: 'Dieser Benutzername ist reserviert.',
  },
};

export const it: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Questa email è già associata a un account',
    USERNAME_TAKEN: 'Questo nome utente è già in uso',
    USERNAME_RESERVED: 'Questo nome utente è riservato.',
  },
};

export const pt: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Este email já está associado a uma conta',
    USERNAME_TAKEN: 'Este nome de utilizador já está ocupado',
    USERNAME_RESERVED: 'Este nome de utilizador está reservado.',
  },
};

export const ar: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'هذا البريد الإلكتروني مرتبط بحساب بالفعل',
    USERNAME_TAKEN: 'اسم المستخدم هذا مأخوذ بالفعل',
    USERNAME_RESERVED: 'اسم المستخدم هذا محجوز.',
  },
};

export const ja: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'このメールアドレスはすでにアカウントに登録されています',
    USERNAME_TAKEN: 'このユーザー名はすでに使われています',
    USERNAME_RESERVED: 'このユーザー名は予約されています。',
  },
};

export const zh: typeof fr = {
  authField: {
    EMAIL_TAKEN: '该邮箱已关联到一个账号',
    USERNAME_TAKEN: '该用户名已被占用',
    USERNAME_RESERVED: '该用户名已被保留。',
  },
};

export const ru: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Этот email уже привязан к аккаунту',
    USERNAME_TAKEN: 'Это имя пользователя уже занято',
    USERNAME_RESERVED: 'Это имя пользователя зарезервировано.',
  },
};

export const ko: typeof fr = {
  authField: {
    EMAIL_TAKEN: '이 이메일은 이미 계정에 연결되어 있어요',
    USERNAME_TAKEN: '이 사용자 이름은 이미 사용 중이에요',
    USERNAME_RESERVED: '이 사용자 이름은 예약되어 있어요.',
  },
};
