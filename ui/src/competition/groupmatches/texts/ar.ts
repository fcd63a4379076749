export const ar = {
  groupMatchmaking: {
    title: 'التوفيق بين اللاعبين في المجموعة',
    total: 'إجمالي المباريات',
    live: 'الجارية',
    ended: 'المنتهية',
    disputed: 'المتنازع عليها',
    recent: 'آخر المباريات',
    loading: 'جارٍ التحميل…',
    failed: 'سجل المباريات غير متاح',
    noSession: 'انتهت الجلسة، سجّل الدخول من جديد.',
  },
};
