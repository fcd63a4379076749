import type { fr } from './fr';

export const ar: typeof fr = {
  groupVoice: {
    state: { deafened: 'الصوت مكتوم', muted: 'الميكروفون مكتوم', connected: 'متصل' },
    connectedTo: 'متصل بـ #{{name}}', joinRefused: 'رُفض الاتصال الصوتي', leaveFailed: 'تعذّرت مغادرة الصوت', shareFailed: 'تعذّرت المشاركة.',
    micWaiting: 'بانتظار إذن الميكروفون…', micReady: 'الميكروفون جاهز. انقر للانضمام إلى القناة الصوتية.', join: 'الانضمام إلى الصوت',
    micNeeded: 'يحتاج Qu3nzo إلى الوصول إلى الميكروفون للانضمام إلى الصوت.', micEnable: 'تشغيل الميكروفون', me: 'أنا', webcam: 'كاميرا الويب', you: 'أنت', ping: '{{ms}} م.ث',
    report: 'الإبلاغ عن كلام {{name}}', controls: 'عناصر التحكم بالصوت', unmute: 'إعادة تشغيل الميكروفون', mute: 'كتم الميكروفون', undeafen: 'إعادة تشغيل الصوت', deafen: 'كتم الصوت',
    cameraOff: 'إيقاف الكاميرا', cameraOn: 'تشغيل الكاميرا', leave: 'مغادرة الغرفة', room: 'الغرفة «{{name}}»', joinToTalk: 'انضم إلى الصوت للتحدث.',
    inRoom: 'في الغرفة: {{count}}', participants_one: 'مشارك واحد ({{count}})', participants_other: 'عدد المشاركين: {{count}}', waiting: 'بانتظار مشاركين آخرين…',
    streams: { unavailable: 'البثوث غير متاحة', loading: 'جارٍ التحميل…', none: 'لا يوجد بث حاليًا', withWebcam: '· كاميرا الويب', watch: 'انضم للمشاهدة' },
    stream: {
      intro: 'شارك شاشتك أو الكاميرا مع الغرفة.', user: 'المستخدم {{id}}', screenOff: 'إيقاف مشاركة الشاشة', screenOn: 'مشاركة الشاشة',
      publish: 'النشر في بث المجموعة', yourScreen: 'شاشتك', nobody: 'لا أحد يشارك حتى الآن.',
    },
  },
};
