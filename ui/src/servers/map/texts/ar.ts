import type { fr } from './fr';

export const ar: typeof fr = {
  srvMap: {
    none: 'لم تُكتشف أي خريطة',
    noneHint: 'ثبّت Dynmap أو BlueMap (تعديل أو إضافة) على خادم Minecraft الخاص بك لترى خريطته هنا.',
    redetect: 'إعادة الكشف',
    title: 'الخريطة · {{kind}}',
    host: 'المضيف',
    refresh: 'تحديث',
    open: 'فتح في المتصفح',
    frame: 'خريطة الخادم',
    badHost: 'مضيف غير صالح: حروف أو أرقام أو نقطة أو شرطة أو شرطة سفلية أو IPv6 بين قوسين معقوفين.',
  },
};
