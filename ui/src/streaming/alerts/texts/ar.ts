import type { fr } from './fr';

export const ar: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: 'التنبيهات',
        overlay: 'طبقة التنبيهات مفعّلة',
        simulate: 'محاكاة',
        random: 'عشوائي',
        clear: 'مسح الطابور ({{n}})',
        edit: 'تعديل التنبيهات',
      },
      editor: {
        title: 'تعديل التنبيهات',
        kinds: 'أنواع التنبيهات',
        titleField: 'العنوان',
        subtitleField: 'العنوان الفرعي',
        tokens: 'إدراج:',
        accent: 'اللون',
        emoji: 'إيموجي',
        emoticon: 'وجه تعبيري',
        sound: 'اختيار صوت',
        soundDialog: 'اختر صوت تنبيه (≤ 5 ث)',
        play: 'استماع',
        noSound: 'بلا صوت',
        tooLong: 'الصوت طويل جدًا',
        tooLongBody: '{{d}} ث — الحد 5 ث.',
        soundFailed: 'صوت غير قابل للقراءة',
        unreadable: 'ملف صوتي غير قابل للقراءة.',
        cost: 'أول تغيير من هذا النوع يكلّف {{cost}} جوهرة.',
        free: 'نوع مخصص: التغييرات مجانية.',
        shortTitle: 'الرصيد غير كافٍ',
        short: 'الرصيد غير كافٍ: تخصيص هذا التنبيه يكلّف {{cost}} جوهرة (لديك {{balance}}).',
        reset: 'إعادة تعيين هذا النوع',
      },
      kinds: {
        follow: 'متابعة جديدة',
        sub: 'اشتراك',
        raid: 'غارة',
        tip: 'إكرامية من المجتمع',
      },
      titles: {
        follow: '{{user}} يتابعك!',
        sub: '{{user}} اشترك!',
        raid: 'غارة من {{user}}!',
        tip: '{{user}} يرسل {{amount}} جوهرة',
      },
      subtitles: {
        follow: 'مرحبًا بك في مجتمع Qu3nzo.',
        subMonths: 'الأشهر المتراكمة: {{amount}}',
        subFirst: 'الشهر الأول — شكرًا!',
        raid: 'المشاهدون القادمون: {{amount}}',
        raidNone: 'مرحبًا بالجميع!',
        tip: 'شكرًا على الدعم!',
      },
    },
  },
};
