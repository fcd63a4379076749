import type { fr } from './fr';

export const ru: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Этот email уже привязан к аккаунту',
    USERNAME_TAKEN: 'Это имя пользователя уже занято',
    USERNAME_RESERVED: 'Это имя пользователя зарезервировано.',
  },
};
