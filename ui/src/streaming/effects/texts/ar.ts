import type { fr } from './fr';

export const ar: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'جارٍ فصل الخلفية…',
      removerUnavailable: 'فصل الخلفية غير متاح',
    },
  },
};
