import type { fr } from './fr';

export const ar: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'المالك', admin: 'مسؤول', moderator: 'مشرف', member: 'عضو' },
    bit: {
      admin: { label: 'مسؤول', help: 'يتجاوز كل الأذونات' }, manageRoles: { label: 'إدارة الأدوار', help: 'إنشاء / تعديل / إسناد الأدوار' },
      manageChannels: { label: 'إدارة القنوات', help: 'إنشاء / إعادة تسمية / حذف القنوات' }, manageServer: { label: 'إدارة الخادم', help: 'تعديل إعدادات RCON لقناة مخصّصة' },
      console: { label: 'عرض وحدة التحكم', help: 'فتح وحدة تحكم RCON المباشرة (قراءة/أوامر)' }, kick: { label: 'طرد', help: 'طرد عضو من المباراة' },
      write: { label: 'كتابة', help: 'إرسال رسائل في القنوات النصية' }, speak: { label: 'تحدث', help: 'التحدث في القنوات الصوتية' },
    },
    cap: { can_view: 'عرض', can_send: 'كتابة', can_voice: 'صوت', can_stream: 'بث' },
    rank: { admin: 'مسؤول', mod: 'مشرف', member: 'عضو', custom: 'مخصّص', title: 'رتبة Qu3nzo (عضو في المباراة)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'رُفض التحديث', role: 'الدور', restricted: 'مقيّد', hostKeepsAdmin: 'يجب أن يحتفظ المضيف بصلاحية المسؤول', title: 'الأذونات — #{{name}}',
    hint: 'الافتراضي = الجميع. حدّد دورًا أو أكثر لقدرة ما ← لن يصل إليها إلا حاملو هذه الأدوار. المالك والمسؤول و«إدارة القنوات» يمرّون دائمًا.',
    noRoles: 'لا توجد أدوار. أنشئ أدوارًا في تبويب «الأدوار» لتقييد الوصول.',
  },
};
