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
