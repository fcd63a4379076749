import type { fr } from './fr';

export const pt: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Este email já está associado a uma conta',
    USERNAME_TAKEN: 'Este nome de utilizador já está ocupado',
    USERNAME_RESERVED: 'Este nome de utilizador está reservado.',
  },
};
