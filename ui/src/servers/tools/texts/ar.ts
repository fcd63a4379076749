import type { fr } from './fr';

export const ar: typeof fr = {
  srvTools: {
    kindLocal: 'محلي (VPN)',
    kindDedicated: 'مخصص',
    tabsLabel: 'أقسام الخادم',
    sections: {
      rcon: 'RCON',
      config: 'الإعدادات',
      stats: 'الإحصائيات',
      players: 'اللاعبون',
      live: 'مباراة مباشرة',
      mods: 'التعديلات',
      map: 'الخريطة',
      ftp: 'FTP',
      folder: 'المجلد',
      install: 'التثبيت',
    },
    rconRequired: {
      title: 'يلزم اتصال RCON',
      admin: 'اضبط وحدة التحكم في تبويب RCON.',
      member: 'وحدة تحكم RCON غير مضبوطة بعد. اطلب من أحد مشرفي الجلسة تفعيلها.',
      go: 'الانتقال إلى تبويب RCON',
    },
  },
};
