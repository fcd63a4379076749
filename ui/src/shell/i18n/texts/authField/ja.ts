import type { fr } from './fr';

export const ja: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'このメールアドレスはすでにアカウントに登録されています',
    USERNAME_TAKEN: 'このユーザー名はすでに使われています',
    USERNAME_RESERVED: 'このユーザー名は予約されています。',
  },
};
