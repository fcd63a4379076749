import type { fr } from './fr';

export const de: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Diese E-Mail ist bereits mit einem Konto verknüpft',
    USERNAME_TAKEN: 'Dieser Benutzername ist bereits vergeben',
    USERNAME_RESERVED: 'Dieser Benutzername ist reserviert.',
  },
};
