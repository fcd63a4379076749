import type { fr } from './fr';

export const en: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'This email is already linked to an account',
    USERNAME_TAKEN: 'This username is already taken',
    USERNAME_RESERVED: 'This username is reserved.',
  },
};
