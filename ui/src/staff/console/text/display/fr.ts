// Texts of the "Affichage" section.

export const fr = {
  adminDisplay: {
    desktopOnly: 'Desktop uniquement',
    current: 'Fenêtre actuelle : {{width}} × {{height}}',
    reset: 'Réinitialiser',
    applied: 'Résolution appliquée',
    failed: 'Redimensionnement impossible',
    restored: 'Taille par défaut restaurée',
    groups: { mobiles: 'Mobiles', tablets: 'Tablettes', desktops: 'Ordinateurs' },
  },
};
