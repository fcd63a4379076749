export const ar = {
  adminDisplay: {
    desktopOnly: 'على الحاسوب فقط',
    current: 'النافذة الحالية: {{width}} × {{height}}',
    reset: 'إعادة التعيين',
    applied: 'تم تطبيق الدقة',
    failed: 'تعذّر تغيير الحجم',
    restored: 'تمت استعادة الحجم الافتراضي',
    groups: {
      mobiles: 'الهواتف',
      tablets: 'الأجهزة اللوحية',
      desktops: 'الحواسيب',
    },
  },
};
