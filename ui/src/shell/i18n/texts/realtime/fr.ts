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
