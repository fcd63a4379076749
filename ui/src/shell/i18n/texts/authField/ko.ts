import type { fr } from './fr';

export const ko: typeof fr = {
  authField: {
    EMAIL_TAKEN: '이 이메일은 이미 계정에 연결되어 있어요',
    USERNAME_TAKEN: '이 사용자 이름은 이미 사용 중이에요',
    USERNAME_RESERVED: '이 사용자 이름은 예약되어 있어요.',
  },
};
