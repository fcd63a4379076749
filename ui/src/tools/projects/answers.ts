// Reading the assistant's answers (fenced code blocks) into project files, and
// building the sandboxed preview of a web project.

export interface Fence {
  /** The language tag after the opening fence, lower-cased ("" when none). */
  lang: string;
  body: string;
}

const FENCE = /```([^\n`]*)\n([\s\S]*?)```/g;

/** Every fenced block of an answer, in order. A block left open at the end
 *  of the answer is not taken. */
export function fencedBlocks(answer: string): Fence[] {
  const text = answer.replace(/\r\n/g, '\n');
  const out: Fence[] = [];
  for (const m of text.matchAll(FENCE)) out.push({ lang: m[1].trim().toLowerCase(), body: m[2].replace(/\n$/, '') });
  return out;
}

/** The text outside the fenced blocks, trimmed. */
export function textOutsideBlocks(answer: string): string {
  return answer.replace(/\r\n/g, '\n').replace(FENCE, '').trim();
}

export interface WebBlocks { html?: string; css?: string; js?: string }

const LOOKS_LIKE_PAGE = /<(!doctype|html|body|div|main)\b/i;

/** The first block of each language; for the page, failing a tagged block,
 *  the first untagged block that holds a document or a body, div or main
 *  element. */
export function webBlocks(answer: string): WebBlocks {
  const blocks = fencedBlocks(answer);
  const first = (...langs: string[]) => blocks.find((b) => langs.includes(b.lang))?.body;
  const out: WebBlocks = {};
  const html = first('html') ?? blocks.find((b) => b.lang === '' && LOOKS_LIKE_PAGE.test(b.body))?.body;
  const css = first('css');
  const js = first('js', 'javascript');
  if (html !== undefined) out.html = html;
  if (css !== undefined) out.css = css;
  if (js !== undefined) out.js = js;
  return out;
}

/** The printable document of an answer: its html block, else a block or the
 *  whole text that looks like a document. */
export function documentOf(answer: string): string | null {
  const blocks = fencedBlocks(answer);
  const tagged = blocks.find((b) => b.lang === 'html');
  if (tagged) return tagged.body;
  const page = /<(!doctype|html|body)\b/i;
  const any = blocks.find((b) => page.test(b.body));
  if (any) return any.body;
  return page.test(answer) ? answer.trim() : null;
}

/** A generated file's path as the project stores it: trimmed, back-slashes
 *  turned into slashes, leading dots and slashes removed; null when nothing
 *  is left or a segment climbs out with "..". */
export function cleanModPath(raw: string): string | null {
  const slashed = raw.trim().replace(/\\/g, '/');
  // A climbing segment drops the file, also at the start: stripping the
  // leading dots first would quietly turn "../x" into "x".
  if (slashed.split('/').some((segment) => segment === '..')) return null;
  const path = slashed.replace(/^[./]+/, '');
  return path || null;
}

export interface ModAnswer { files: { path: string; content: string }[]; note: string }

/** Every block whose first line starts with "path=" becomes a file; the text
 *  outside the blocks is the note. */
export function modFiles(answer: string): ModAnswer {
  const files: ModAnswer['files'] = [];
  for (const block of fencedBlocks(answer)) {
    const newline = block.body.indexOf('\n');
    const head = newline < 0 ? block.body : block.body.slice(0, newline);
    if (!head.trimStart().startsWith('path=')) continue;
    const path = cleanModPath(head.trimStart().slice('path='.length));
    if (!path) continue;
    files.push({ path, content: newline < 0 ? '' : block.body.slice(newline + 1) });
  }
  return { files, note: textOutsideBlocks(answer) };
}

const CODE_LIKE = /[{};=()]|^\s*(def|import|function|const|let|echo|print)\b/m;

/** A script answer: the first fenced block is the code, the rest the
 *  explanation; without a fence the answer is code when it spans several
 *  lines with code-like characters, else only an explanation. */
export function programAnswer(answer: string): { code: string | null; explanation: string } {
  const blocks = fencedBlocks(answer);
  if (blocks.length > 0) return { code: blocks[0].body, explanation: textOutsideBlocks(answer) };
  const text = answer.trim();
  if (text.split('\n').length > 1 && CODE_LIKE.test(text)) return { code: text, explanation: '' };
  return { code: null, explanation: text };
}

export interface Theme { bg: string; fg: string; accent: string }
export const DEFAULT_THEME: Theme = { bg: '#0e0f13', fg: '#e7e9ee', accent: '#c7f54a' };

const COLOUR = /^#[0-9a-fA-F]{3,8}$/;

/** "theme.json" as the project stores it, each colour falling back to its
 *  default when missing or not a colour. */
export function readTheme(text: string | null): Theme {
  let raw: Record<string, unknown> = {};
  try {
    const parsed = text ? JSON.parse(text) : {};
    if (parsed && typeof parsed === 'object') raw = parsed as Record<string, unknown>;
  } catch {
    /* a broken theme file reads as the defaults */
  }
  const pick = (key: keyof Theme) => (typeof raw[key] === 'string' && COLOUR.test(raw[key] as string) ? (raw[key] as string) : DEFAULT_THEME[key]);
  return { bg: pick('bg'), fg: pick('fg'), accent: pick('accent') };
}

export const PREVIEW_POLICY = ["default-src 'none'", "style-src 'unsafe-inline'", "script-src 'unsafe-inline'", 'img-src data: blob:', 'font-src data:', 'media-src data: blob:'].join('; ');
export const DOCUMENT_POLICY = ["default-src 'none'", "style-src 'unsafe-inline'", "script-src 'unsafe-inline'", 'img-src data:', 'font-src data:'].join('; ');

/** The body of a page, or the whole text when it has no body element. */
export function bodyOf(html: string): string {
  const m = /<body\b[^>]*>([\s\S]*?)(<\/body\s*>|$)/i.exec(html);
  return m ? m[1] : html;
}

const attr = (s: string) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

/** The preview document of a web project: the page's body, the colour
 *  variables and the style sheet, and the script inline (a closing script
 *  tag in it escaped so the script cannot end the element early). */
export function previewDocument(files: { html: string; css: string; js: string }, theme: Theme): string {
  const vars = `:root{--c-bg:${theme.bg};--c-fg:${theme.fg};--c-accent:${theme.accent};}`;
  const script = files.js.replace(/<\/(script)/gi, '<\\/$1');
  return [
    '<!doctype html><html><head><meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${attr(PREVIEW_POLICY)}">`,
    `<style>${vars}\n${files.css.replace(/<\/(style)/gi, '<\\/$1')}</style></head><body>`,
    bodyOf(files.html),
    `<script>${script}</script></body></html>`,
  ].join('\n');
}

/** The printable preview of a document: its policy and print style in the
 *  head, and a listener that prints on the message "__print__". */
export function printableDocument(html: string, format: 'A4' | 'Letter'): string {
  const head = `<meta http-equiv="Content-Security-Policy" content="${attr(DOCUMENT_POLICY)}"><style>@page{size:${format};margin:16mm}html,body{background:#fff}body{font-family:Georgia,'Times New Roman',serif;padding:24px;line-height:1.5}</style>`;
  const listener = `<script>window.addEventListener('message',function(e){if(e.data==='__print__')window.print();});</script>`;
  let out = /<head\b[^>]*>/i.test(html) ? html.replace(/<head\b[^>]*>/i, (m) => m + head) : `<head>${head}</head>${html}`;
  out = /<\/body\s*>/i.test(out) ? out.replace(/<\/body\s*>(?![\s\S]*<\/body\s*>)/i, `${listener}</body>`) : out + listener;
  return out;
}
