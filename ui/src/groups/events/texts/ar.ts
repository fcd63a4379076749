import type { fr } from './fr';

export const ar: typeof fr = {
  groupEvents: {
    category: { meetup: 'لقاء', tournament: 'بطولة', 'watch-party': 'مشاهدة جماعية', stream: 'بث', association: 'جمعية' },
    answer: { accepted: 'سأحضر', maybe: 'ربما', declined: 'لا' },
    form: { titleMissing: 'أدخل عنوانًا.', startMissing: 'اختر تاريخ البدء.', startInvalid: 'تاريخ البدء غير صالح.', signIn: 'سجّل الدخول.', title: 'العنوان', start: 'البدء', type: 'النوع', place: 'المكان', description: 'الوصف' },
    created: 'تم إنشاء الحدث', newEvent: 'حدث جديد', create: 'إنشاء', confirmed_one: 'مؤكَّد واحد ({{count}})', confirmed_other: 'عدد المؤكَّدين: {{count}}', by: 'بواسطة {{name}}', yourAnswer: 'ردّك',
    answerFailed: 'تعذّر الرد', title: 'الأحداث', loadFailed: 'تعذّر التحميل', loading: 'جارٍ التحميل…', none: 'لا توجد أحداث قادمة',
    noneHint: 'أنشئ أول حدث للمجموعة — سيظهر في التقويم ويذكّر الأعضاء في اليوم نفسه.', reminderTitle: 'اليوم: {{title}}',
  },
};
