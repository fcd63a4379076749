import type { fr } from './fr';

export const ar: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'عام', aide: 'مساعدة', bugs: 'الأخطاء', suggestions: 'الاقتراحات' },
    categoryCreated: 'تم إنشاء الفئة', newCategory: 'فئة جديدة', slug: 'المعرّف المختصر', slugExample: 'tournaments_2024', name: 'الاسم', emoji: 'رمز تعبيري', color: 'اللون', create: 'إنشاء',
    categories: 'فئات المنتدى', all: 'الكل', deleteCategory: 'حذف الفئة {{name}}', emptyFirst: 'أفرغ الفئة قبل حذفها', deleteNamed: 'حذف {{name}}',
    topicPublished: 'تم نشر الموضوع', publishFailed: 'تعذّر النشر', newTopic: 'موضوع جديد', category: 'الفئة', title: 'العنوان', topicBody: 'رسالة الموضوع', publish: 'نشر',
    replyFailed: 'تعذّر الرد', pinned: 'مثبّت', locked: 'مقفل', by: 'بواسطة <author />', replies: 'الردود', loading: 'جارٍ التحميل…',
    noReplies: 'لا توجد ردود بعد — كن أول من يرد.', lockedNotice: 'هذا الموضوع مقفل — لا يمكن إضافة ردود جديدة.', yourReply: 'ردّك', reply: 'رد',
    categoryDeleted: 'تم حذف الفئة', deleteFailed: 'تعذّر الحذف', search: 'البحث عن موضوع', noMatch: 'لا يوجد موضوع مطابق', noTopics: 'لا توجد مواضيع',
    noTopicsHint: 'كن أول من يبدأ نقاشًا — انقر على «موضوع جديد».', replyCount_one: 'رد واحد ({{count}})', replyCount_other: 'عدد الردود: {{count}}', lastReply: 'الأخير: {{when}}', pagerLabel: 'موضوع/مواضيع',
    form: {
      slugShort: 'يجب أن يتكون المعرّف المختصر من حرفين على الأقل.', slugLong: 'المعرّف المختصر طويل جدًا (64 حرفًا كحد أقصى).', slugChars: 'المعرّف المختصر: a-z و0-9 والشرطات والشرطات السفلية فقط.',
      nameRequired: 'الاسم مطلوب.', nameLong: 'لا يمكن أن يتجاوز الاسم 128 حرفًا.', emojiLong: 'الرمز التعبيري 8 أحرف على الأكثر.', colorInvalid: 'لون غير صالح (الصيغة المتوقعة #RGB أو #RRGGBB).',
    },
    editor: {
      noReceived: 'لم تتلقَّ أي رموز تعبيرية.', noOwn: 'لا توجد رموز تعبيرية خاصة بك. أضفها من الإعدادات ← الرموز التعبيرية.', noMatch: 'لا يوجد رمز تعبيري مطابق.', mine: 'رموزي', received: 'المستلمة',
      searchEmoticon: 'البحث عن رمز تعبيري', reset: 'إعادة تعيين', colour: 'لون النص', highlight: 'تمييز', link: 'رابط', image: 'صورة (URL)', video: 'فيديو (YouTube/Twitch)', emoticons: 'الرموز التعبيرية',
      toolbar: 'التنسيق', bold: 'غامق', italic: 'مائل', underline: 'تسطير', strike: 'يتوسطه خط', heading: 'عنوان {{level}}', bulletList: 'قائمة نقطية', orderedList: 'قائمة مرقّمة', table: 'إدراج جدول',
      addColumn: '+عمود', addRow: '+صف', deleteColumn: '-عمود', deleteRow: '-صف', deleteTable: '×جدول',
      linkAddress: 'عنوان الرابط', imageAddress: 'عنوان الصورة', videoAddress: 'عنوان الفيديو', placeholder: 'اكتب رسالتك…',
    },
  },
};
