// Texts of the update dialog, the nudge effect and the link state.
export const fr = {
  updateDialog: {
    title: 'Mise à jour disponible',
    version: 'Qu3nzo v{{version}}',
    notes: 'Nouveautés',
    downloading: 'Téléchargement en cours…',
    install: 'Installer & relancer',
    downloadApk: "Télécharger l'APK",
    installing: 'Installation…',
    later: 'Plus tard',
  },
  nudge: {
    received: '⚡ Wizz de {{name}} !',
    receivedHint: 'Quelqu’un veut ton attention.',
  },
};

export const en = {
  updateDialog: {
    title: 'Update available',
    version: 'Qu3nzo v{{version}}',
    notes: "What's new",
    downloading: 'Downloading…',
    install: 'Install & restart',
    downloadApk: 'Download the APK',
    installing: 'Installing…',
    later: 'Later',
  },
  nudge: {
    received: '⚡ Wizz from {{name}}!',
    receivedHint: 'Someone wants your attention.',
  },
};
