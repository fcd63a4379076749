import type { fr } from './fr';

export const ar: typeof fr = {
  groupChannels: {
    filter: { all: 'الكل', text: 'نصية', voice: 'صوتية', announcements: 'الإعلانات' },
    surface: { chat: 'الدردشة', voice: 'الصوت', stream: 'البث' },
    perm: { can_view: 'عرض', can_send: 'كتابة', can_voice: 'صوت', can_stream: 'بث' },
    newPosts_one: 'منشور جديد ({{count}})', newPosts_other: 'منشورات جديدة: {{count}}', uncategorised: 'كل القنوات', orphanCategory: 'الفئة #{{id}}',
    unavailable: 'القنوات غير متاحة', categoryCreated: 'تم إنشاء الفئة «{{name}}»', createRefused: 'رُفض الإنشاء', category: 'فئة', categoryName: 'اسم الفئة',
    loading: 'جارٍ تحميل القنوات…', groupChannels: 'قنوات المجموعة', back: '→ القنوات', typeFilter: 'نوع القناة', search: 'البحث عن قناة', newChannel: 'قناة جديدة',
    noMatch: 'لا توجد قناة مطابقة', noneForFilters: 'لا توجد قنوات لهذه المرشحات',
    noneHint: 'أنشئ قناة — نصية (إعلانات، مواضيع) أو صوتية (مباريات مباشرة، مشاهدة جماعية) أو استخدم قالب Gaming / Stream.',
    noDescription: 'لا يوجد وصف.', editNamed: 'تعديل {{name}}', edit: 'تعديل القناة',
    categoryDeleted: 'تم حذف الفئة «{{name}}»', deleteRefused: 'رُفض الحذف', moveRefused: 'رُفض النقل', categories: 'الفئات', color: 'اللون', create: 'إنشاء', delete: 'حذف',
    channels: 'القنوات', categoryOf: 'فئة {{name}}', noCategory: 'بدون فئة', none: 'لا توجد قنوات',
    nameColour: 'لون الاسم', defaultColour: 'افتراضي', namePlaceholder: 'new-channel', noGroup: 'لم يتم اختيار أي مجموعة', nameShort: 'اسم القناة قصير جدًا (حرفان على الأقل)',
    signedOut: 'لم تسجّل الدخول', created: 'تم إنشاء القناة', createdReady: '«{{name}}» جاهزة.', createFailed: 'فشل الإنشاء', createTitle: 'إنشاء قناة', name: 'الاسم',
    savedAs: 'سيُحفظ باسم: <name>{{name}}</name>', topic: 'الموضوع', type: 'النوع', style: 'النمط', edited: 'تم تعديل القناة', editRefused: 'رُفض التعديل', save: 'حفظ',
    emoji: 'رمز القناة التعبيري', removeEmoji: 'إزالة الرمز التعبيري', insertEmoji: 'إدراج رمز تعبيري',
    settings: {
      updateRefused: 'رُفض التحديث', noCustomRoles: 'لا توجد أدوار مخصصة', role: 'الدور', restricted: 'مقيّد', cell: '{{perm}} — {{role}}', loadFailed: 'تعذّر تحميل الإعدادات',
      saved: 'تم حفظ الإعدادات', saveFailed: 'تعذّر الحفظ', title: 'إعدادات القناة — {{name}}', surfaces: 'الأقسام', minimum: 'الرتبة الدنيا',
      min: { minRoleRead: 'قراءة الدردشة', minRoleWrite: 'الكتابة في الدردشة', minRoleVoice: 'الانضمام إلى الصوت', minRoleStream: 'بدء بث' },
      perRole: 'الأذونات حسب الدور',
      perRoleHint: 'للجميع افتراضيًا؛ تحديد أدوار يحصر القدرة في أعضائها. المالك والمشرفون ومديرو القنوات يمرّون دائمًا.',
      radio: 'تأثير اللاسلكي', radioHint: 'تمر الأصوات عبر مرشّح جهاز لاسلكي، وتُسمع نقرات الضغط للتحدث في الغرفة كلها.',
    },
    removal: {
      warned: 'تم نشر التحذير', warnFailed: 'تعذّر نشر التحذير', deleted: 'تم حذف القناة #{{name}}', failed: 'تعذّر الحذف', title: 'حذف #{{name}}',
      confirm: 'حذف نهائي', nobody: 'لا أحد موجود حاليًا.',
      present_one: 'شخص واحد ({{count}}) في هذه القناة: {{names}}', present_other: 'عدد الأشخاص في هذه القناة: {{count}} — {{names}}',
      warning: 'تحذير (اختياري)', warningPlaceholder: 'ستُحذف هذه القناة قريبًا…', resend: 'أُرسل التحذير — إعادة الإرسال', post: 'نشر التحذير',
    },
    view: {
      gone: 'تم حذف القناة', goneHint: 'حُذفت هذه الغرفة. العودة إلى القائمة.', signInToPost: 'سجّل الدخول للنشر', loadFailed: 'تعذّر التحميل', loading: 'جارٍ التحميل…',
      noPosts: 'لا توجد منشورات بعد', noPostsHint: 'كن أول من ينشر في هذه القناة.', newPost: 'منشور جديد', restricted: 'قسم {{surface}} مقيّد',
      gate: 'الرتبة الدنيا المطلوبة: <min>{{min}}</min> · رتبتك الحالية: <mine>{{mine}}</mine>', settings: 'الإعدادات', leaveVoice: 'مغادرة الصوت', joinVoice: 'الانضمام إلى الصوت', surfaces: 'أقسام القناة',
      allOff: 'كل أقسام هذه القناة معطّلة.',
    },
  },
};
