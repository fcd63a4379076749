import type { fr } from './fr';

export const pt: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'A recortar o fundo…',
      removerUnavailable: 'Recorte de fundo indisponível',
    },
  },
};
