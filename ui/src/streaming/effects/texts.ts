// Texts of the webcam background remover and the noise gate.
export const fr = {
  streaming: {
    effects: {
      removerLoading: 'Détourage…',
      removerUnavailable: 'Détourage indisponible',
    },
  },
};

export const en: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Cutting out…',
      removerUnavailable: 'Background removal unavailable',
    },
  },
};

export const es: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Recortando el fondo…',
      removerUnavailable: 'Recorte de fondo no disponible',
    },
  },
};

export const de: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Freistellen…',
      removerUnavailable: 'Freistellen nicht verfügbar',
    },
  },
};

export const it: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Scontorno…',
      removerUnavailable: 'Rimozione dello sfondo non disponibile',
    },
  },
};

export const pt: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'A recortar o fundo…',
      removerUnavailable: 'Recorte de fundo indisponível',
    },
  },
};

export const ar: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'جارٍ فصل الخلفية…',
      removerUnavailable: 'فصل الخلفية غير متاح',
    },
  },
};

export const ja: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '切り抜き中…',
      removerUnavailable: '背景の切り抜きを利用できません',
    },
  },
};

export const zh: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '正在抠图…',
      removerUnavailable: '抠图不可用',
    },
  },
};

export const ru: typeof fr = {
  streaming: {
    effects: {
      removerLoading: 'Удаление фона…',
      removerUnavailable: 'Удаление фона недоступно',
    },
  },
};

export const ko: typeof fr = {
  streaming: {
    effects: {
      removerLoading: '배경 제거 중…',
      removerUnavailable: '배경 제거를 사용할 수 없어요',
    },
  },
};
