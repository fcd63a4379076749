export const es = {
  updateDialog: {
    title: 'Actualización disponible',
    version: 'Qu3nzo v{{version}}',
    notes: 'Novedades',
    downloading: 'Descargando…',
    install: 'Instalar y reiniciar',
    downloadApk: 'Descargar el APK',
    installing: 'Instalando…',
    later: 'Más tarde',
  },
  nudge: {
    received: '⚡ ¡Zumbido de {{name}}!',
    receivedHint: 'Alguien quiere llamar tu atención.',
  },
};
