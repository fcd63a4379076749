import type { fr } from './fr';

export const ko: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '배경 제거 중…',
      removerUnavailable: '배경 제거를 사용할 수 없어요',
    },
  },
};
