import type { fr } from './fr';

export const it: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Questa email è già associata a un account',
    USERNAME_TAKEN: 'Questo nome utente è già in uso',
    USERNAME_RESERVED: 'Questo nome utente è riservato.',
  },
};
