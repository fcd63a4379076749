export const pt = {
  adminDisplay: {
    desktopOnly: 'Apenas no computador',
    current: 'Janela atual: {{width}} × {{height}}',
    reset: 'Repor',
    applied: 'Resolução aplicada',
    failed: 'Não foi possível redimensionar',
    restored: 'Tamanho predefinido restaurado',
    groups: {
      mobiles: 'Telemóveis',
      tablets: 'Tablets',
      desktops: 'Computadores',
    },
  },
};
