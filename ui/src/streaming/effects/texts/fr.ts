// Texts of the webcam background remover and the noise gate.

export const fr = {
  streaming: {
    effects: {
      removerLoading: 'Détourage…',
      removerUnavailable: 'Détourage indisponible',
    },
  },
};
