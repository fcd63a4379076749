import type { fr } from './fr';

export const ar: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'العروض غير متاحة', applied: 'تم إرسال الطلب', applyFailed: 'تعذّر تقديم الطلب', applyTo: 'التقدّم إلى: {{title}}', apply: 'تقدّم',
    message: 'رسالة (اختيارية)', send: 'إرسال', closed: 'مغلق', title: 'التوظيف', hasApplied: 'تم التقديم', titleRequired: 'العنوان مطلوب', published: 'تم نشر العرض',
    newOfferTitle: 'عرض توظيف جديد', offerTitle: 'العنوان', role: 'الدور المطلوب', description: 'الوصف', publish: 'نشر',
    applicationsUnavailable: 'الطلبات غير متاحة', accepted: 'تم قبول المتقدّم', refused: 'تم رفض الطلب', decideFailed: 'تعذّر اتخاذ القرار', offerClosed: 'تم إغلاق العرض',
    closeFailed: 'تعذّر الإغلاق', applications_one: 'طلب واحد ({{count}})', applications_other: 'عدد الطلبات: {{count}}', close: 'إغلاق', noApplications: 'لا توجد طلبات معلّقة.',
    accept: 'قبول', refuse: 'رفض', signIn: 'سجّل الدخول', signInHint: 'يتطلب التوظيف جلسة نشطة.', newOffer: 'عرض جديد', loading: 'جارٍ التحميل…',
    none: 'لا توجد عروض توظيف',
  },
};
