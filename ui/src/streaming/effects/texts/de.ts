import type { fr } from './fr';

export const de: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Freistellen…',
      removerUnavailable: 'Freistellen nicht verfügbar',
    },
  },
};
