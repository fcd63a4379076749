// Texts of the group administration's banner tab.
export const fr = {
  groupAdmin: {
    banner: {
      tab: 'Bannière',
      title: 'Bannière & accent',
      preview: 'Aperçu 1280×213',
      choose: 'Choisir une bannière',
      dialogTitle: 'Choisir une bannière de groupe',
      images: 'Images',
      remove: 'Retirer',
      unsupported: 'Format non supporté',
      unsupportedBody: 'Glisse un PNG, JPG, WEBP, GIF ou AVIF.',
      updated: 'Bannière mise à jour',
      updatedBody: 'Sauvegardée sur le serveur.',
      failed: 'Échec upload bannière',
      removed: 'Bannière retirée',
      removeFailed: 'Échec retrait bannière',
      accent: 'Accent',
      custom: 'Couleur personnalisée',
      reset: 'Réinitialiser',
      accentInvalid: 'Accent invalide',
      accentSaved: 'Accent enregistré',
    },
  },
};

export const en: typeof fr = {
  groupAdmin: {
    banner: {
      tab: 'Banner',
      title: 'Banner & accent',
      preview: 'Preview 1280×213',
      choose: 'Choose a banner',
      dialogTitle: 'Choose a group banner',
      images: 'Images',
      remove: 'Remove',
      unsupported: 'Unsupported format',
      unsupportedBody: 'Drop a PNG, JPG, WEBP, GIF or AVIF.',
      updated: 'Banner updated',
      updatedBody: 'Saved on the server.',
      failed: 'Banner upload failed',
      removed: 'Banner removed',
      removeFailed: 'Could not remove the banner',
      accent: 'Accent',
      custom: 'Custom colour',
      reset: 'Reset',
      accentInvalid: 'Invalid accent',
      accentSaved: 'Accent saved',
    },
  },
};
