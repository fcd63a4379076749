import type { fr } from './fr';

export const zh: typeof fr = {
  authField: {
    EMAIL_TAKEN: '该邮箱已关联到一个账号',
    USERNAME_TAKEN: '该用户名已被占用',
    USERNAME_RESERVED: '该用户名已被保留。',
  },
};
