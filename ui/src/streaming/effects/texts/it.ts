import type { fr } from './fr';

export const it: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Scontorno…',
      removerUnavailable: 'Rimozione dello sfondo non disponibile',
    },
  },
};
