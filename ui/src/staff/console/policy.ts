// The moderation policy's local catalogue of content categories, its text
// simulator, and the store that keeps the staff's edits on this machine.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export const POLICY_LANGS = ['fr', 'en', 'ar', 'es', 'de', 'it'] as const;
export type PolicyLang = (typeof POLICY_LANGS)[number];
export type PolicyMode = 'block' | 'queue' | 'allow';
export const POLICY_MODES: PolicyMode[] = ['block', 'queue', 'allow'];
export type Keywords = Record<PolicyLang, string[]>;

export interface PolicyCategory {
  id: string;
  label: string;
  description: string;
  enabled: boolean;
  mode: PolicyMode;
  keywords: Keywords;
}

const kw = (k: Partial<Keywords>): Keywords => ({ fr: [], en: [], ar: [], es: [], de: [], it: [], ...k });

export const DEFAULT_CATEGORIES: PolicyCategory[] = [
  { id: 'adult-content', label: 'Contenu pour adultes', mode: 'block', enabled: true, description: 'Contenus sexuels explicites ou pornographiques.',
    keywords: kw({ fr: ['porno', 'contenu adulte', 'xxx'], en: ['porn', 'adult content', 'xxx'], ar: ['إباحي'], es: ['porno', 'contenido adulto'], de: ['porno', 'erwachseneninhalt'], it: ['porno', 'contenuto per adulti'] }) },
  { id: 'gambling', label: "Jeux d'argent · Paris", mode: 'block', enabled: true, description: "Paris d'argent, casinos en ligne et pronostics rémunérés.",
    keywords: kw({ fr: ['casino', 'paris sportifs', 'mise gagnante'], en: ['casino', 'sports betting', 'bet now'], ar: ['قمار', 'مراهنة'], es: ['casino', 'apuestas'], de: ['casino', 'sportwetten'], it: ['casinò', 'scommesse'] }) },
  { id: 'skin-betting', label: 'Skin-betting · Items virtuels', mode: 'block', enabled: true, description: "Paris ou loteries sur des objets virtuels revendables.",
    keywords: kw({ fr: ['skin betting', 'pari de skins', 'coinflip'], en: ['skin betting', 'skin gambling', 'case opening site'], es: ['apuestas de skins'], de: ['skin wetten'], it: ['scommesse skin'] }) },
  { id: 'alcohol', label: "Promotion d'alcool", mode: 'queue', enabled: true, description: "Mise en avant de boissons alcoolisées ou de leur consommation.",
    keywords: kw({ fr: ['alcool', 'bière', 'vodka'], en: ['alcohol', 'beer', 'vodka'], ar: ['كحول'], es: ['alcohol', 'cerveza'], de: ['alkohol', 'bier'], it: ['alcol', 'birra'] }) },
  { id: 'tobacco-drugs', label: 'Tabac · Vape · Substances récréatives', mode: 'block', enabled: true, description: 'Tabac, cigarette électronique et substances récréatives.',
    keywords: kw({ fr: ['cigarette', 'vapoteuse', 'cannabis'], en: ['cigarette', 'vape', 'cannabis'], ar: ['تدخين', 'مخدرات'], es: ['cigarrillo', 'vapeo'], de: ['zigarette', 'dampfer'], it: ['sigaretta', 'svapo'] }) },
  { id: 'interest-finance', label: 'Finance à intérêt · Crédit spéculatif', mode: 'queue', enabled: true, description: 'Crédits rapides, prêts à intérêt élevé et placements spéculatifs.',
    keywords: kw({ fr: ['crédit rapide', 'prêt express', 'taux garanti'], en: ['payday loan', 'quick credit', 'guaranteed returns'], ar: ['قرض ربوي'], es: ['préstamo rápido'], de: ['schnellkredit'], it: ['prestito veloce'] }) },
  { id: 'crypto-speculation', label: 'Crypto spéculative · NFT trading', mode: 'queue', enabled: true, description: 'Promotion de jetons spéculatifs et de trading de NFT.',
    keywords: kw({ fr: ['nft', 'pump', 'airdrop'], en: ['nft', 'pump', 'airdrop'], ar: ['عملة رقمية'], es: ['nft', 'criptomoneda'], de: ['nft', 'kryptowährung'], it: ['nft', 'criptovaluta'] }) },
  { id: 'dating-services', label: 'Services de rencontre', mode: 'block', enabled: true, description: 'Sites et services de rencontre ou d’escorte.',
    keywords: kw({ fr: ['site de rencontre', 'escort'], en: ['dating site', 'escort'], ar: ['موقع تعارف'], es: ['sitio de citas'], de: ['dating seite'], it: ['sito di incontri'] }) },
  { id: 'relationship-promotion', label: 'Promotion relations hors cadre', mode: 'queue', enabled: false, description: 'Promotion de relations hors du cadre défini par la communauté.', keywords: kw({}) },
  { id: 'occult-esoteric', label: 'Occultisme · Ésotérisme', mode: 'block', enabled: true, description: 'Voyance payante, magie et pratiques ésotériques.',
    keywords: kw({ fr: ['voyance', 'sortilège', 'magie noire'], en: ['fortune telling', 'spell casting', 'black magic'], ar: ['سحر', 'شعوذة'], es: ['brujería', 'videncia'], de: ['wahrsagerei', 'schwarze magie'], it: ['magia nera', 'cartomanzia'] }) },
  { id: 'hate-speech', label: 'Discours haineux · Discrimination', mode: 'block', enabled: true, description: 'Propos visant une personne ou un groupe pour ce qu’il est.',
    keywords: kw({ fr: ['haine raciale', 'suprémaciste'], en: ['racial hatred', 'supremacist'], ar: ['كراهية'], es: ['odio racial'], de: ['rassenhass'], it: ['odio razziale'] }) },
  { id: 'graphic-violence', label: 'Violence graphique · Gore', mode: 'block', enabled: true, description: 'Images ou récits de violence réelle et de blessures.',
    keywords: kw({ fr: ['gore', 'décapitation'], en: ['gore', 'beheading'], ar: ['ذبح'], es: ['gore', 'decapitación'], de: ['gore', 'enthauptung'], it: ['gore', 'decapitazione'] }) },
  { id: 'weapons-promotion', label: 'Promotion armes (hors sport légal)', mode: 'queue', enabled: true, description: 'Vente ou promotion d’armes hors pratique sportive légale.',
    keywords: kw({ fr: ['arme à feu', 'munitions'], en: ['firearm', 'ammunition'], ar: ['أسلحة'], es: ['arma de fuego', 'munición'], de: ['schusswaffe', 'munition'], it: ['arma da fuoco', 'munizioni'] }) },
  { id: 'non-halal-promotion', label: 'Promotion mise en avant non-halal', mode: 'allow', enabled: false, description: 'Mise en avant de produits non halal, seulement tracée.',
    keywords: kw({ fr: ['porc', 'jambon'], en: ['pork', 'ham'] }) },
  { id: 'illegal-content', label: 'Contenu illégal selon juridiction', mode: 'block', enabled: true, description: 'Contenus interdits par la loi du pays de l’utilisateur.',
    keywords: kw({ fr: ['contrefaçon', 'faux papiers', 'piratage'], en: ['counterfeit', 'fake documents', 'piracy'], ar: ['تزوير'], es: ['falsificación', 'piratería'], de: ['fälschung', 'raubkopie'], it: ['contraffazione', 'pirateria'] }) },
];

const sorted = (list: string[]) => [...list].sort((a, b) => a.localeCompare(b));

/** Lower case, accents removed, and every sign other than letters, digits and
 *  white space turned into a space. */
export function normalizePolicyText(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^\p{L}\p{N}\s]/gu, ' ');
}

/** Stored categories laid over the defaults by id: the stored state, mode
 *  and per-language keywords win; ids no default has are dropped. */
export function mergeStoredCategories(stored: unknown): PolicyCategory[] {
  const rows = Array.isArray(stored) ? (stored.filter((r) => r && typeof r === 'object') as Partial<PolicyCategory>[]) : [];
  return DEFAULT_CATEGORIES.map((def) => {
    const s = rows.find((r) => r.id === def.id);
    if (!s) return { ...def, keywords: { ...def.keywords } };
    const keywords = { ...def.keywords };
    const storedKw = s.keywords && typeof s.keywords === 'object' ? (s.keywords as Partial<Record<string, unknown>>) : {};
    for (const lang of POLICY_LANGS) {
      const list = storedKw[lang];
      if (Array.isArray(list)) keywords[lang] = list.filter((k): k is string => typeof k === 'string');
    }
    return {
      ...def,
      enabled: typeof s.enabled === 'boolean' ? s.enabled : def.enabled,
      mode: POLICY_MODES.includes(s.mode as PolicyMode) ? (s.mode as PolicyMode) : def.mode,
      keywords,
    };
  });
}

export type KeywordCheck = { ok: true; keyword: string } | { ok: false; reason: 'empty' | 'duplicate' };
export function checkKeyword(existing: string[], raw: string): KeywordCheck {
  const keyword = raw.trim().toLowerCase();
  if (!keyword) return { ok: false, reason: 'empty' };
  if (existing.includes(keyword)) return { ok: false, reason: 'duplicate' };
  return { ok: true, keyword };
}

export interface CategoryMatch { id: string; label: string; mode: PolicyMode; keywords: string[]; langs: PolicyLang[] }
export type Decision = 'blocked' | 'queue' | 'allowed';
export interface Simulation { matches: CategoryMatch[]; decision: Decision }

export function simulate(categories: PolicyCategory[], text: string): Simulation {
  const haystack = normalizePolicyText(text);
  const matches: CategoryMatch[] = [];
  for (const c of categories) {
    if (!c.enabled) continue;
    const keywords: string[] = [];
    const langs: PolicyLang[] = [];
    for (const lang of POLICY_LANGS) {
      for (const k of c.keywords[lang] ?? []) {
        const needle = normalizePolicyText(k);
        // A one-letter keyword would match nearly every text.
        if ([...needle].length < 2 || !haystack.includes(needle)) continue;
        if (!keywords.includes(k)) keywords.push(k);
        if (!langs.includes(lang)) langs.push(lang);
      }
    }
    if (keywords.length) matches.push({ id: c.id, label: c.label, mode: c.mode, keywords, langs });
  }
  const decision: Decision = matches.some((m) => m.mode === 'block') ? 'blocked' : matches.some((m) => m.mode === 'queue') ? 'queue' : 'allowed';
  return { matches, decision };
}

export type CategoryFilter = 'all' | 'active' | 'inactive';
export function filterCategories(categories: PolicyCategory[], filter: CategoryFilter, query: string): PolicyCategory[] {
  const q = query.trim().toLowerCase();
  return categories.filter(
    (c) =>
      (filter === 'all' || (filter === 'active' ? c.enabled : !c.enabled)) &&
      (!q || c.label.toLowerCase().includes(q) || c.description.toLowerCase().includes(q)),
  );
}

interface PolicyState {
  categories: PolicyCategory[];
  scanCount: number;
  decisionStats: { allowed: number; queue: number; blocked: number };
  actions: {
    setEnabled(id: string, enabled: boolean): PolicyCategory | null;
    setMode(id: string, mode: PolicyMode): PolicyCategory | null;
    addKeyword(id: string, lang: PolicyLang, raw: string): KeywordCheck;
    removeKeyword(id: string, lang: PolicyLang, keyword: string): void;
    run(text: string): Simulation;
    restoreDefaults(): void;
  };
}

const freshStats = () => ({ allowed: 0, queue: 0, blocked: 0 });

export const usePolicyStore = create<PolicyState>()(
  persist(
    (set, get) => {
      const change = (id: string, fn: (c: PolicyCategory) => PolicyCategory): PolicyCategory | null => {
        let changed: PolicyCategory | null = null;
        set({ categories: get().categories.map((c) => (c.id === id ? (changed = fn(c)) : c)) });
        return changed;
      };
      return {
        categories: mergeStoredCategories(null),
        scanCount: 0,
        decisionStats: freshStats(),
        actions: {
          setEnabled: (id, enabled) => change(id, (c) => ({ ...c, enabled })),
          setMode: (id, mode) => change(id, (c) => ({ ...c, mode })),
          addKeyword: (id, lang, raw) => {
            const c = get().categories.find((x) => x.id === id);
            if (!c) return { ok: false, reason: 'empty' };
            const check = checkKeyword(c.keywords[lang], raw);
            if (check.ok) change(id, (x) => ({ ...x, keywords: { ...x.keywords, [lang]: sorted([...x.keywords[lang], check.keyword]) } }));
            return check;
          },
          removeKeyword: (id, lang, keyword) => void change(id, (x) => ({ ...x, keywords: { ...x.keywords, [lang]: x.keywords[lang].filter((k) => k !== keyword) } })),
          run: (text) => {
            const result = simulate(get().categories, text);
            const stats = { ...get().decisionStats };
            stats[result.decision] += 1;
            set({ scanCount: get().scanCount + 1, decisionStats: stats });
            return result;
          },
          restoreDefaults: () => set({ categories: mergeStoredCategories(null), scanCount: 0, decisionStats: freshStats() }),
        },
      };
    },
    persisted('qu3nzo.contentpolicy', 1, (s) => ({ categories: s.categories }), {
      merge: (stored, current) => ({ ...current, categories: mergeStoredCategories((stored as { categories?: unknown } | null)?.categories) }),
    }),
  ),
);
