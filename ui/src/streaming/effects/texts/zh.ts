import type { fr } from './fr';

export const zh: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '正在抠图…',
      removerUnavailable: '抠图不可用',
    },
  },
};
