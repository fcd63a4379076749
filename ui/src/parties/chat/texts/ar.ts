import type { fr } from './fr';

export const ar: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'عام', generalVoice: 'الصوت العام', generalStream: 'البث العام' },
    kind: { hybrid: 'غرفة', text: 'نصية', voice: 'صوتية', stream: 'بث', dedicated: 'مخصّصة', system: 'النظام' },
    swatch: {
      auto: 'تلقائي', blanc: 'أبيض', argent: 'فضي', doux: 'هادئ', faible: 'باهت', hot: 'صارخ', rouge: 'أحمر', rose: 'وردي', magenta: 'أرجواني', orange: 'برتقالي', or: 'ذهبي', jaune: 'أصفر',
      lime: 'ليموني', acide: 'حمضي', menthe: 'نعناعي', teal: 'أزرق مخضر', cyan: 'سماوي', glace: 'جليدي', royal: 'ملكي', indigo: 'نيلي', violet: 'بنفسجي', mauve: 'خبازي', aucun: 'بلا', bleu: 'أزرق',
      vert: 'أخضر', ardoise: 'رمادي أردوازي',
    },
    tooLong: 'الرسالة طويلة جدًا ({{max}} حرف كحد أقصى)', writeForbidden: 'الكتابة غير مسموح بها في هذه الغرفة', sendRefused: 'رُفض الإرسال', deleteAsk: 'حذف هذه الرسالة؟',
    deleteRefused: 'رُفض الحذف', empty: 'لا توجد رسائل — كن أول من يكتب هنا.', reportTitle: 'الإبلاغ عن الرسالة', editRefused: 'رُفض التعديل', edited: '(معدّلة)',
    replyMessage: 'رسالة', replyDeleted: 'رسالة محذوفة', deleted: 'تم حذف الرسالة.', reply: 'رد', edit: 'تعديل', delete: 'حذف', report: 'إبلاغ',
    composer: {
      readFailed: 'تعذّرت القراءة', linkPrompt: 'عنوان الرابط', notImage: 'ملف غير مدعوم (يُتوقع صورة)', signedOut: 'غير متصل بالحساب', emptyAnswer: 'رد فارغ',
      uploadRefused: 'رُفض رفع الصورة', replyingTo: 'رد على <name>{{name}}</name>', cancelReply: 'إلغاء الرد', toolbar: 'التنسيق', bold: 'غامق (Ctrl/Cmd+B)',
      italic: 'مائل (Ctrl/Cmd+I)', underline: 'تسطير (Ctrl/Cmd+U)', colour: 'لون النص', highlight: 'تمييز', link: 'رابط (Ctrl/Cmd+K)', emoji: 'إدراج رمز تعبيري',
      image: 'صورة', message: 'رسالة', placeholder: 'اكتب رسالة…', send: 'إرسال', tooLong: 'طويل جدًا ({{max}} حرف HTML كحد أقصى)',
    },
  },
};
