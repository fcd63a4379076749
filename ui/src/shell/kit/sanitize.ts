// The sanitiser of user HTML (posts, forum pages, rich texts): kept apart
// from the other display helpers so that only the screens that show such
// HTML load it.
import DOMPurify from 'dompurify';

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

const purifiers = new Map<Profile, ReturnType<typeof DOMPurify>>();

function purifierFor(profile: Profile) {
  let purifier = purifiers.get(profile);
  if (purifier) return purifier;
  purifier = DOMPurify();
  purifiers.set(profile, purifier);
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
  return purifier;
}

function sanitize(html: string, profile: Profile): string {
  const purifier = purifierFor(profile);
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
