// Texts of the mods section: the tabs of the mod sources.
export const fr = {
  srvMods: {
    tabsLabel: 'Sources de mods',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Mods locaux' },
  },
};

export const en: typeof fr = {
  srvMods: {
    tabsLabel: 'Mod sources',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Local mods' },
  },
};

export const es: typeof fr = {
  srvMods: {
    tabsLabel: 'Fuentes de mods',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Mods locales' },
  },
};

export const de: typeof fr = {
  srvMods: {
    tabsLabel: 'Mod-Quellen',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Lokale Mods' },
  },
};

export const it: typeof fr = {
  srvMods: {
    tabsLabel: 'Fonti delle mod',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Mod locali' },
  },
};

export const pt: typeof fr = {
  srvMods: {
    tabsLabel: 'Fontes de mods',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Mods locais' },
  },
};

export const ar: typeof fr = {
  srvMods: {
    tabsLabel: 'مصادر التعديلات',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'التعديلات المحلية' },
  },
};

export const ja: typeof fr = {
  srvMods: {
    tabsLabel: 'Mod の入手元',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'ローカル Mod' },
  },
};

export const zh: typeof fr = {
  srvMods: {
    tabsLabel: '模组来源',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: '本地模组' },
  },
};

export const ru: typeof fr = {
  srvMods: {
    tabsLabel: 'Источники модов',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: 'Локальные моды' },
  },
};

export const ko: typeof fr = {
  srvMods: {
    tabsLabel: '모드 출처',
    tabs: { modrinth: 'Modrinth', curseforge: 'CurseForge', local: '로컬 모드' },
  },
};
