import type { fr } from './fr';

export const ja: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '切り抜き中…',
      removerUnavailable: '背景の切り抜きを利用できません',
    },
  },
};
