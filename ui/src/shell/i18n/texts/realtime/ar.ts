export const ar = {
  updateDialog: {
    title: 'تحديث متاح',
    version: 'Qu3nzo v{{version}}',
    notes: 'الجديد',
    downloading: 'جارٍ التنزيل…',
    install: 'التثبيت وإعادة التشغيل',
    downloadApk: 'تنزيل APK',
    installing: 'جارٍ التثبيت…',
    later: 'لاحقًا',
  },
  nudge: {
    received: '⚡ تنبيه Wizz من {{name}}!',
    receivedHint: 'هناك من يريد لفت انتباهك.',
  },
};
