export const de = {
  adminDisplay: {
    desktopOnly: 'Nur Desktop',
    current: 'Aktuelles Fenster: {{width}} × {{height}}',
    reset: 'Zurücksetzen',
    applied: 'Auflösung angewendet',
    failed: 'Größenänderung nicht möglich',
    restored: 'Standardgröße wiederhergestellt',
    groups: {
      mobiles: 'Smartphones',
      tablets: 'Tablets',
      desktops: 'Computer',
    },
  },
};
