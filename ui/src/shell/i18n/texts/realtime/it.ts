export const it = {
  updateDialog: {
    title: 'Aggiornamento disponibile',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novità',
    downloading: 'Download in corso…',
    install: 'Installa e riavvia',
    downloadApk: 'Scarica l\'APK',
    installing: 'Installazione…',
    later: 'Più tardi',
  },
  nudge: {
    received: '⚡ Trillo da {{name}}!',
    receivedHint: 'Qualcuno vuole la tua attenzione.',
  },
};
