import type { fr } from './fr';

export const es: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Recortando el fondo…',
      removerUnavailable: 'Recorte de fondo no disponible',
    },
  },
};
