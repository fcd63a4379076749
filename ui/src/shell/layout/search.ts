// Search helpers: the header dropdown and the command palette.
export interface GlobalResults {
  users: { user_id: string | number; username: string; nickname?: string; avatar_url?: string; city?: string; status?: string; tier?: string }[];
  groups: { id: string | number; name: string; member_count?: number; is_official?: boolean }[];
  tags: { tag: string; post_count: number; hot?: boolean }[];
  cities: { name: string; country?: string; post_count: number }[];
  countries: { name: string; post_count: number }[];
  posts: { id: string | number; username: string; body: string; game?: string; city?: string }[];
}

export function normaliseGlobalResults(raw: unknown): GlobalResults {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const arr = <T,>(v: unknown) => (Array.isArray(v) ? (v as T[]) : []);
  return { users: arr(r.users), groups: arr(r.groups), tags: arr(r.tags), cities: arr(r.cities), countries: arr(r.countries), posts: arr(r.posts) };
}

export const isEmptyResults = (r: GlobalResults) => Object.values(r).every((l) => l.length === 0);

/** 1000 and more in thousands with "k": one decimal under 10 000. */
export function compactCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10000) return `${(n / 1000).toFixed(1).replace(/\.0$/, '')}k`;
  return `${Math.round(n / 1000)}k`;
}

export const footerQuery = (q: string) => `« ${q.replace(/^[#@]/, '')} »`;

export const SETTINGS_ENTRIES = [
  { key: 'compte', label: 'Compte & sécurité', tab: 'account' },
  { key: 'confidentialité', label: 'Confidentialité', tab: 'privacy' },
  { key: 'notifications', label: 'Notifications', tab: 'notifs' },
  { key: 'apparence', label: 'Apparence & thème', tab: 'appearance' },
  { key: 'langue', label: 'Langue & région', tab: 'language' },
  { key: 'audio', label: 'Audio & micro', tab: 'audio' },
  { key: 'raccourcis', label: 'Raccourcis clavier', tab: 'shortcuts' },
  { key: 'données', label: 'Données & RGPD', tab: 'gdpr' },
];

export function matchSettings(text: string) {
  const q = text.toLowerCase();
  if (!q) return [];
  return SETTINGS_ENTRIES.filter((e) => e.label.toLowerCase().includes(q) || e.key.toLowerCase().includes(q)).slice(0, 5);
}

/** Debounces a search: only the last call within `ms` runs. */
export function debouncer(ms: number) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    run(fn: () => void) {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        fn();
      }, ms);
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}
