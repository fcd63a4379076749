export const de = {
  updateDialog: {
    title: 'Update verfügbar',
    version: 'Qu3nzo v{{version}}',
    notes: 'Neuigkeiten',
    downloading: 'Wird heruntergeladen…',
    install: 'Installieren & neu starten',
    downloadApk: 'APK herunterladen',
    installing: 'Wird installiert…',
    later: 'Später',
  },
  nudge: {
    received: '⚡ Wizz von {{name}}!',
    receivedHint: 'Jemand möchte deine Aufmerksamkeit.',
  },
};
