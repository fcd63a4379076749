export const es = {
  adminDisplay: {
    desktopOnly: 'Solo escritorio',
    current: 'Ventana actual: {{width}} × {{height}}',
    reset: 'Restablecer',
    applied: 'Resolución aplicada',
    failed: 'No se pudo cambiar el tamaño',
    restored: 'Tamaño predeterminado restaurado',
    groups: {
      mobiles: 'Móviles',
      tablets: 'Tabletas',
      desktops: 'Ordenadores',
    },
  },
};
