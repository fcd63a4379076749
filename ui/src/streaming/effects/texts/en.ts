import type { fr } from './fr';

export const en: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Cutting out…',
      removerUnavailable: 'Background removal unavailable',
    },
  },
};
