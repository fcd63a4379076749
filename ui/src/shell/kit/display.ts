// Display helpers with real behaviour: flags, initials, pager maths, styled
// names and HTML sanitising profiles.
import DOMPurify from 'dompurify';

export function flagEmoji(code: string | null | undefined): string {
  const c = (code ?? '').trim().toUpperCase();
  if (!/^[A-Z]{2}$/.test(c)) return '🏳️';
  return String.fromCodePoint(127397 + c.charCodeAt(0), 127397 + c.charCodeAt(1));
}

const normaliseCountry = (s: string) => s.trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

const COUNTRY_NAMES: Record<string, string> = {
  france: 'FR', 'etats unis': 'US', 'etats-unis': 'US', usa: 'US', 'united states': 'US', 'royaume-uni': 'GB', 'royaume uni': 'GB',
  'united kingdom': 'GB', angleterre: 'GB', allemagne: 'DE', germany: 'DE', espagne: 'ES', spain: 'ES', italie: 'IT', italy: 'IT',
  belgique: 'BE', belgium: 'BE', suisse: 'CH', switzerland: 'CH', canada: 'CA', "cote d'ivoire": 'CI', 'ivory coast': 'CI',
  algerie: 'DZ', algeria: 'DZ', maroc: 'MA', morocco: 'MA', tunisie: 'TN', tunisia: 'TN', senegal: 'SN', 'guyane francaise': 'GF',
  guyane: 'GF', portugal: 'PT', 'pays-bas': 'NL', netherlands: 'NL', japon: 'JP', japan: 'JP', chine: 'CN', china: 'CN',
  bresil: 'BR', brazil: 'BR', russie: 'RU', russia: 'RU', 'rd congo': 'CD', 'republique democratique du congo': 'CD', luxembourg: 'LU',
  cameroun: 'CM', cameroon: 'CM', mexique: 'MX', mexico: 'MX', 'coree du sud': 'KR', 'south korea': 'KR', pologne: 'PL', poland: 'PL',
};
const FRENCH_NAMES: Record<string, string> = {
  FR: 'France', DZ: 'Algérie', DE: 'Allemagne', US: 'États-Unis', GB: 'Royaume-Uni', CI: "Côte d'Ivoire", CD: 'RD Congo', GF: 'Guyane',
  ES: 'Espagne', IT: 'Italie', BE: 'Belgique', CH: 'Suisse', CA: 'Canada', MA: 'Maroc', TN: 'Tunisie', SN: 'Sénégal', PT: 'Portugal',
  NL: 'Pays-Bas', JP: 'Japon', CN: 'Chine', BR: 'Brésil', RU: 'Russie', LU: 'Luxembourg', CM: 'Cameroun', MX: 'Mexique', KR: 'Corée du Sud', PL: 'Pologne',
};

export function countryCode(text: string | null | undefined): string | null {
  const t = (text ?? '').trim();
  if (/^[A-Za-z]{2}$/.test(t)) return t.toUpperCase();
  return COUNTRY_NAMES[normaliseCountry(t)] ?? null;
}
export function countryNameFr(text: string | null | undefined): string | null {
  const code = countryCode(text);
  return code ? FRENCH_NAMES[code] ?? null : null;
}

export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  return (Array.from(words[0])[0] + Array.from(words[words.length - 1])[0]).toUpperCase();
}

export function rollingHue(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h % 360;
}

/** Page numbers to show: all up to 7 pages, else 1 … p-1 p p+1 … last. */
export function pagerItems(page: number, totalPages: number): (number | '…')[] {
  if (totalPages <= 7) return Array.from({ length: totalPages }, (_, i) => i + 1);
  const out: (number | '…')[] = [1];
  const from = Math.max(2, page - 1);
  const to = Math.min(totalPages - 1, page + 1);
  if (from > 2) out.push('…');
  for (let p = from; p <= to; p++) out.push(p);
  if (to < totalPages - 1) out.push('…');
  out.push(totalPages);
  return out;
}

export interface StyleRun { t: string; c?: string; b?: true; i?: true }
const COLOUR = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

export function parseUsernameStyle(text: string | null | undefined): StyleRun[] | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text);
    if (!v || v.v !== 1 || !Array.isArray(v.runs)) return null;
    const runs: StyleRun[] = [];
    for (const r of v.runs) {
      if (!r || typeof r.t !== 'string' || r.t === '') continue;
      const run: StyleRun = { t: r.t };
      if (typeof r.c === 'string' && COLOUR.test(r.c)) run.c = r.c;
      if (r.b === true) run.b = true;
      if (r.i === true) run.i = true;
      runs.push(run);
    }
    return runs.length ? runs : null;
  } catch {
    return null;
  }
}

const BASE_TAGS = ['p', 'br', 'hr', 'strong', 'em', 'b', 'i', 'u', 's', 'mark', 'sub', 'sup', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'blockquote', 'pre', 'code', 'a', 'img', 'figure', 'figcaption', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'span', 'div'];
const BASE_ATTRS = ['href', 'target', 'rel', 'src', 'alt', 'title', 'width', 'height', 'loading', 'class', 'id', 'colspan', 'rowspan'];
const SAFE_URL = /^(?:(?:https?|mailto):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
const SAFE_COLOUR = /^(#[0-9a-f]{3,8}|(rgb|rgba|hsl|hsla)\([0-9.,%\s]+\)|[a-z]+)$/i;
const YOUTUBE = /^https:\/\/(www\.)?(youtube\.com|youtube-nocookie\.com)\/embed\/[\w-]+(\?[\w=&.-]*)?$/;
const TWITCH = /^https:\/\/(player\.twitch\.tv\/\?[\w=&.-]*|clips\.twitch\.tv\/embed\?[\w=&.-]*)$/;

type Profile = 'base' | 'styled' | 'forum';

function cleanStyle(style: string, allowAlign: boolean): string {
  const kept: string[] = [];
  for (const decl of style.split(';')) {
    const [rawProp, ...rest] = decl.split(':');
    const prop = (rawProp ?? '').trim().toLowerCase();
    const value = rest.join(':').trim();
    if ((prop === 'color' || prop === 'background-color') && SAFE_COLOUR.test(value)) kept.push(`${prop}: ${value}`);
    if (allowAlign && prop === 'text-align' && /^(left|right|center|justify)$/i.test(value)) kept.push(`${prop}: ${value}`);
  }
  return kept.join('; ');
}

function sanitize(html: string, profile: Profile): string {
  const purifier = DOMPurify();
  purifier.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element;
    if (el.tagName === 'A') {
      el.setAttribute('target', '_blank');
      el.setAttribute('rel', 'noopener noreferrer nofollow');
    }
    if (el.hasAttribute?.('style')) {
      const cleaned = cleanStyle(el.getAttribute('style') ?? '', profile === 'forum');
      if (cleaned) el.setAttribute('style', cleaned);
      else el.removeAttribute('style');
    }
    if (el.tagName === 'IFRAME') {
      const src = el.getAttribute('src') ?? '';
      if (!YOUTUBE.test(src) && !TWITCH.test(src)) {
        el.remove();
        return;
      }
      el.setAttribute('allowfullscreen', 'true');
      el.setAttribute('frameborder', '0');
      el.setAttribute('loading', 'lazy');
    }
  });
  const tags = profile === 'forum' ? [...BASE_TAGS, 'iframe', 'colgroup', 'col', 'caption'] : BASE_TAGS;
  const attrs = profile === 'base' ? BASE_ATTRS : profile === 'styled' ? [...BASE_ATTRS, 'style'] : [...BASE_ATTRS, 'style', 'allow', 'allowfullscreen', 'frameborder', 'colwidth', 'data-emoticon'];
  return purifier.sanitize(html, {
    ALLOWED_TAGS: tags,
    ALLOWED_ATTR: attrs,
    ALLOWED_URI_REGEXP: SAFE_URL,
    FORBID_TAGS: ['script', 'style', ...(profile === 'forum' ? [] : ['iframe']), 'object', 'embed', 'form', 'input', 'button'],
    FORBID_ATTR: profile === 'base' ? ['style', 'srcset', 'formaction', 'xlink:href'] : ['srcset', 'formaction', 'xlink:href'],
    ALLOW_DATA_ATTR: false,
    KEEP_CONTENT: true,
    ADD_ATTR: profile === 'forum' ? ['data-emoticon'] : [],
  }) as string;
}

export const sanitizeHtml = (html: string) => sanitize(html, 'base');
export const sanitizeStyledHtml = (html: string) => sanitize(html, 'styled');
export const sanitizeForumHtml = (html: string) => sanitize(html, 'forum');

export function htmlToPlainText(html: string): string {
  return html
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'")
    .replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ')
    .trim();
}
