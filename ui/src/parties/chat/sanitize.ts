// The chat's sanitiser profile: messages are stored as sent and shown only
// through it. It keeps inline formatting, colours and highlights, links
// (http, https, mailto) and pictures (http, https or an inline picture);
// no script, event attribute, `javascript:` link, frame or form survives.
import DOMPurify from 'dompurify';

const TAGS = ['p', 'div', 'br', 'span', 'font', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'a', 'img'];
const ATTRS = ['href', 'src', 'alt', 'title', 'style', 'color', 'class', 'target', 'rel'];
const LINK = /^(https?:|mailto:)/i;
const PICTURE = /^(https?:|data:image\/(png|gif|jpeg|webp);base64,)/i;
const COLOUR = /^(#[0-9a-f]{3,8}|rgba?\(\s*[0-9.]+\s*,\s*[0-9.]+\s*,\s*[0-9.]+\s*(,\s*[0-9.]+\s*)?\)|[a-z]+)$/i;
/** The two picture classes the composer writes: an inline emoticon and a block picture. */
const CLASSES = new Set(['qzn-chat-emoticon', 'qzn-chat-img']);

function cleanStyle(style: string): string {
  const kept: string[] = [];
  for (const decl of style.split(';')) {
    const at = decl.indexOf(':');
    if (at < 0) continue;
    const prop = decl.slice(0, at).trim().toLowerCase();
    const value = decl.slice(at + 1).trim();
    if ((prop === 'color' || prop === 'background-color') && COLOUR.test(value)) kept.push(`${prop}: ${value}`);
  }
  return kept.join('; ');
}

let purifier: ReturnType<typeof DOMPurify> | null = null;

function chatPurifier() {
  if (purifier) return purifier;
  const p = DOMPurify();
  p.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element;
    if (!el.getAttribute) return;
    if (el.tagName === 'A') {
      const href = el.getAttribute('href') ?? '';
      if (!LINK.test(href.trim())) el.removeAttribute('href');
      el.setAttribute('target', '_blank');
      el.setAttribute('rel', 'noopener noreferrer nofollow');
    } else {
      el.removeAttribute('target');
      el.removeAttribute('rel');
      el.removeAttribute('href');
    }
    if (el.tagName === 'IMG') {
      const src = el.getAttribute('src') ?? '';
      if (!PICTURE.test(src.trim())) {
        el.remove();
        return;
      }
    }
    const style = el.getAttribute('style');
    if (style !== null) {
      const cleaned = cleanStyle(style);
      if (cleaned) el.setAttribute('style', cleaned);
      else el.removeAttribute('style');
    }
    const colour = el.getAttribute('color');
    if (colour !== null && (el.tagName !== 'FONT' || !COLOUR.test(colour.trim()))) el.removeAttribute('color');
    const cls = el.getAttribute('class');
    if (cls !== null) {
      const kept = cls.split(/\s+/).filter((c) => el.tagName === 'IMG' && CLASSES.has(c));
      if (kept.length) el.setAttribute('class', kept.join(' '));
      else el.removeAttribute('class');
    }
  });
  purifier = p;
  return p;
}

/** A message's HTML as the chat shows and sends it. */
export function sanitizeChatHtml(html: string): string {
  return chatPurifier().sanitize(html, {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: ATTRS,
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|data:image\/(?:png|gif|jpeg|webp);base64,|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
    ALLOW_DATA_ATTR: false,
    KEEP_CONTENT: true,
    FORBID_TAGS: ['script', 'style', 'iframe', 'frame', 'object', 'embed', 'form', 'input', 'button', 'svg', 'math'],
  }) as string;
}
