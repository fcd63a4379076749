import type { fr } from './fr';

export const ru: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Удаление фона…',
      removerUnavailable: 'Удаление фона недоступно',
    },
  },
};
