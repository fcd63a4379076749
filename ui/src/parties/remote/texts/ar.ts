import type { fr } from './fr';

export const ar: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'يد تحكم', keyboard: 'لوحة مفاتيح', mouse: 'فأرة' },
    systemKeyboard: 'لوحة مفاتيح النظام', systemMouse: 'فأرة النظام', user: 'المستخدم {{id}}', userNumber: 'المستخدم #{{id}}', save: 'حفظ',
    hostOnly: 'برنامج التشغيل ومفتاح الإيقاف وحالة الحقن تخص جهاز المضيف: هو وحده يراها.',
    devices: {
      allowedToast: 'مسموح', blockedToast: 'محظور', refused: 'رُفض الإجراء', slotRefused: 'رُفضت الخانة', mergeRefused: 'رُفض الدمج', title: 'الأجهزة والخانات',
      none: 'لم يُعلَن عن أي جهاز بعد: يعلن الضيوف عن لوحة المفاتيح والفأرة وأيدي التحكم عند فتح المباراة.',
      allowed: 'مسموح', blocked: 'محظور', pending: 'بانتظار', slotOf: 'خانة {{name}}', allowFirst: 'اسمح بالجهاز أولًا', mergeOf: 'دمج {{name}}',
      mergeHint: 'مشاركة خانة لاعب آخر', solo: 'منفرد', block: 'حظر', reallow: 'السماح مجددًا', allow: 'السماح',
    },
    driver: {
      installed: 'تم تثبيت ViGEmBus', installFailed: 'فشل التثبيت التلقائي', tryManual: 'جرّب التنزيل اليدوي عبر الزر أدناه.', title: 'برنامج تشغيل أيدي التحكم الافتراضية',
      checking: 'جارٍ التحقق من برنامج التشغيل…', ready: 'ViGEmBus جاهز — تُحقن أيدي تحكم الضيوف كأجهزة Xbox 360 افتراضية.',
      missing: 'ViGEmBus غير موجود: لا يمكن حقن أيدي تحكم الضيوف (لوحة المفاتيح والفأرة تعملان).', install: 'تثبيت تلقائي (winget)',
      manual: 'تنزيل يدوي', recheck: 'إعادة التحقق',
    },
    kill: {
      cut: 'تم قطع مدخلات الضيوف', restored: 'أُعيد تفعيل مدخلات الضيوف', toggleRefused: 'رُفض التبديل', shortcutSaved: 'تم حفظ الاختصار', shortcutOff: 'تم تعطيل الاختصار',
      shortcutRefused: 'رُفض الاختصار', title: 'مفتاح الإيقاف الشامل', unknown: 'حالة غير معروفة', active: 'مفعّل (المدخلات مقطوعة)', inactive: 'غير مفعّل', restore: 'إعادة التفعيل', cutButton: 'قطع',
      shortcut: 'اختصار النظام', shortcutExample: 'مثال: CommandOrControl+Shift+K', shortcutHint: 'يعمل الاختصار حتى عندما تكون اللعبة في الواجهة؛ وإذا تُرك فارغًا يُزال.',
    },
    live: {
      title: 'الأحداث المباشرة', none: 'لم يصل أي إدخال بعد.', buttons: 'أزرار', axes: 'محاور', keys: 'مفاتيح', mouse: 'فأرة',
      events_one: 'حدث واحد ({{count}})', events_other: 'الأحداث: {{count}}', from: ' · من {{name}}',
    },
    health: {
      relaunchCancelled: 'أُلغيت إعادة التشغيل كمسؤول', title: 'حالة الحقن', injected: 'المحقونة: <n>{{n}}</n>', errors: 'الأخطاء: <n>{{n}}</n>', lastError: 'آخر خطأ: {{error}}',
      dropped: 'تصل مدخلات لكن لا يُحقن أي منها: اسمح بجهاز الضيف وامنحه خانة (من P1 إلى P8).',
      elevation: 'المدخلات تُرسل، لكن النظام يتجاهل الموجّهة إلى لعبة تعمل كمسؤول ما دام Qu3nzo لا يعمل كذلك.', relaunch: 'إعادة التشغيل كمسؤول',
    },
    audit: { title: 'سجل التدقيق (يُحفظ 24 ساعة)', refresh: 'تحديث', none: 'لا توجد إجراءات مسجّلة خلال آخر 24 ساعة.' },
    capture: {
      notAllowed: 'اطلب من المضيف السماح بلوحة المفاتيح/الفأرة للتفاعل.', slots: 'لوحة المفاتيح {{keyboard}} · الفأرة {{mouse}}', click: 'انقر لالتقاط لوحة المفاتيح/الفأرة',
      captured: 'تم التقاط المدخلات', escape: '{{slots}} · Esc للخروج', release: 'Esc للإفلات', joinVoice: 'انضم إلى الصوت لإرسال مدخلاتك إلى المضيف.',
      lockRefused: 'يرفض المتصفح قفل المؤشر.',
    },
  },
};
