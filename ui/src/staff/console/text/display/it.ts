export const it = {
  adminDisplay: {
    desktopOnly: 'Solo desktop',
    current: 'Finestra attuale: {{width}} × {{height}}',
    reset: 'Ripristina',
    applied: 'Risoluzione applicata',
    failed: 'Ridimensionamento non riuscito',
    restored: 'Dimensione predefinita ripristinata',
    groups: {
      mobiles: 'Smartphone',
      tablets: 'Tablet',
      desktops: 'Computer',
    },
  },
};
