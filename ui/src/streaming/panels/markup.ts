// The formatting widget's value is the rich text of direct messages:
// **bold**, _italic_, __underline__, ~~strike~~, {#rrggbb|text} and
// :shortcode: emoticons. These turn the editable area's content into that
// text and back.
import { parseRichText, type Style } from '../../social';

interface Run { text: string; style: Style }

/** "#abc", "#AABBCC" or "rgb(1, 2, 3)" as "#rrggbb"; null otherwise. */
export function normaliseColour(value: string | null | undefined): string | null {
  const v = (value ?? '').trim().toLowerCase();
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(v);
  if (m) return `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}`;
  if (/^#[0-9a-f]{6}$/.test(v)) return v;
  m = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})/.exec(v);
  if (m) return `#${[m[1], m[2], m[3]].map((n) => Math.min(255, Number(n)).toString(16).padStart(2, '0')).join('')}`;
  return null;
}

const BLOCKS = new Set(['DIV', 'P', 'LI', 'H1', 'H2', 'H3', 'BLOCKQUOTE']);

function styleOf(el: HTMLElement, parent: Style): Style {
  const s: Style = { ...parent };
  const tag = el.tagName;
  const css = el.style;
  const weight = css?.fontWeight ?? '';
  if (tag === 'B' || tag === 'STRONG' || weight === 'bold' || weight === 'bolder' || Number(weight) >= 600) s.bold = true;
  if (tag === 'I' || tag === 'EM' || css?.fontStyle === 'italic') s.italic = true;
  const deco = `${css?.textDecoration ?? ''} ${css?.textDecorationLine ?? ''}`;
  if (tag === 'U' || deco.includes('underline')) s.underline = true;
  if (tag === 'S' || tag === 'STRIKE' || tag === 'DEL' || deco.includes('line-through')) s.strike = true;
  const colour = normaliseColour(css?.color) ?? normaliseColour(el.getAttribute('color'));
  if (colour) s.color = colour;
  return s;
}

function collect(node: Node, style: Style, out: Run[]) {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === 3) {
      out.push({ text: (child.textContent ?? '').replace(/\u00a0/g, ' '), style });
      continue;
    }
    if (child.nodeType !== 1) continue;
    const el = child as HTMLElement;
    if (el.tagName === 'BR') {
      out.push({ text: '\n', style: {} });
      continue;
    }
    if (el.tagName === 'IMG') {
      const code = el.getAttribute('data-code');
      if (code) out.push({ text: `:${code}:`, style });
      continue;
    }
    const block = BLOCKS.has(el.tagName);
    // A block starts on its own line, unless it is the first thing written.
    if (block && out.length && !out[out.length - 1]!.text.endsWith('\n')) out.push({ text: '\n', style: {} });
    collect(el, styleOf(el, style), out);
    if (block && out.length && !out[out.length - 1]!.text.endsWith('\n')) out.push({ text: '\n', style: {} });
  }
}

const same = (a: Style, b: Style) => !!a.bold === !!b.bold && !!a.italic === !!b.italic && !!a.underline === !!b.underline && !!a.strike === !!b.strike && (a.color ?? '') === (b.color ?? '');

/** Colour outermost, then bold, underline and strike, italic innermost. */
function wrap(text: string, s: Style): string {
  let out = text;
  if (s.italic) out = `_${out}_`;
  if (s.strike) out = `~~${out}~~`;
  if (s.underline) out = `__${out}__`;
  if (s.bold) out = `**${out}**`;
  if (s.color) out = `{${s.color}|${out}}`;
  return out;
}

/** The markup text of an editable area's content. */
export function markupFromDom(root: Node): string {
  const runs: Run[] = [];
  collect(root, {}, runs);
  // Line breaks never carry a style (italic markers cannot span lines).
  const pieces: Run[] = [];
  for (const run of runs) {
    for (const part of run.text.split(/(\n)/)) {
      if (!part) continue;
      const style = part === '\n' ? {} : run.style;
      const last = pieces[pieces.length - 1];
      if (last && last.text !== '\n' && part !== '\n' && same(last.style, style)) last.text += part;
      else pieces.push({ text: part, style });
    }
  }
  // Neighbours of one colour share one colour wrapper.
  let out = '';
  for (let i = 0; i < pieces.length; ) {
    const colour = pieces[i]!.style.color;
    if (!colour || pieces[i]!.text === '\n') {
      out += pieces[i]!.text === '\n' ? '\n' : plainWrap(pieces[i]!);
      i++;
      continue;
    }
    let inner = '';
    while (i < pieces.length && pieces[i]!.text !== '\n' && pieces[i]!.style.color === colour) inner += plainWrap(pieces[i++]!);
    out += `{${colour}|${inner}}`;
  }
  return out.replace(/\n+$/, '');
}

/** A piece with its styles but the colour; blank text stays bare. */
function plainWrap(p: Run): string {
  return p.text.trim() === '' ? p.text : wrap(p.text, { ...p.style, color: undefined });
}

const escape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** Markup back into the editable area's content. */
export function htmlFromMarkup(markup: string): string {
  return parseRichText(markup)
    .map((p) => {
      const text = p.kind === 'text' ? p.text : p.kind === 'link' ? p.text : p.kind === 'image' ? p.alt : p.text;
      let html = escape(text).replace(/\n/g, '<br>');
      const s = p.style;
      if (s.italic) html = `<i>${html}</i>`;
      if (s.strike) html = `<s>${html}</s>`;
      if (s.underline) html = `<u>${html}</u>`;
      if (s.bold) html = `<b>${html}</b>`;
      if (s.color) html = `<span style="color: ${escape(normaliseColour(s.color) ?? s.color)}">${html}</span>`;
      return html;
    })
    .join('');
}
