export const pt = {
  updateDialog: {
    title: 'Atualização disponível',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novidades',
    downloading: 'A transferir…',
    install: 'Instalar e reiniciar',
    downloadApk: 'Transferir o APK',
    installing: 'A instalar…',
    later: 'Mais tarde',
  },
  nudge: {
    received: '⚡ Wizz de {{name}}!',
    receivedHint: 'Alguém quer a tua atenção.',
  },
};
