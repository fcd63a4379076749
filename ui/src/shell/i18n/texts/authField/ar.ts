import type { fr } from './fr';

export const ar: typeof fr = {
  authField: {
    EMAIL_TAKEN: 'هذا البريد الإلكتروني مرتبط بحساب بالفعل',
    USERNAME_TAKEN: 'اسم المستخدم هذا مأخوذ بالفعل',
    USERNAME_RESERVED: 'اسم المستخدم هذا محجوز.',
  },
};
