import type { fr } from './fr';

export const es: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'Este correo ya está asociado a una cuenta',
    USERNAME_TAKEN: 'Este nombre de usuario ya está ocupado',
    USERNAME_RESERVED: 'Este nombre de usuario está reservado.',
  },
};
