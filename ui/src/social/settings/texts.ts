// Texts of the image crop dialog.
export const fr = {
  crop: {
    titleAvatar: "Recadrer l'avatar",
    titleBanner: 'Recadrer la bannière',
    titleWallpaper: 'Recadrer le wallpaper',
    hintAvatar: 'Ratio 1:1.',
    hintBanner: 'Ratio 6:1 (1280×213).',
    hintWallpaper: 'Ratio 16:9.',
    info: 'Crop : {{w}} × {{h}} px · source {{sw}} × {{sh}}',
    tooSmall: 'Image trop petite (min 16×16 px).',
    loadFailed: "Impossible de charger l'image.",
    cancel: 'Annuler',
    confirm: 'Valider',
    busy: 'Upload…',
  },
};

export const en: typeof fr = {
  crop: {
    titleAvatar: 'Crop the avatar',
    titleBanner: 'Crop the banner',
    titleWallpaper: 'Crop the wallpaper',
    hintAvatar: 'Ratio 1:1.',
    hintBanner: 'Ratio 6:1 (1280×213).',
    hintWallpaper: 'Ratio 16:9.',
    info: 'Crop: {{w}} × {{h}} px · source {{sw}} × {{sh}}',
    tooSmall: 'Picture too small (min 16×16 px).',
    loadFailed: 'Could not load the picture.',
    cancel: 'Cancel',
    confirm: 'Confirm',
    busy: 'Uploading…',
  },
};
