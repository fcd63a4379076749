// Colours of the file viewer by extension. Every piece of the text is
// HTML-escaped before a span is put around it, so a file's own markup is
// only ever shown, never run.
import { extensionOf } from './logic';

export type Language = 'properties' | 'yaml' | 'toml' | 'ini' | 'json' | 'plain';

export function languageOf(path: string): Language {
  switch (extensionOf(path)) {
    case 'properties':
    case 'conf':
      return 'properties';
    case 'yml':
    case 'yaml':
      return 'yaml';
    case 'toml':
      return 'toml';
    case 'ini':
    case 'cfg':
      return 'ini';
    case 'json':
      return 'json';
    default:
      return 'plain';
  }
}

export const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');

const span = (cls: string, text: string) => (text ? `<span class="hl-${cls}">${escapeHtml(text)}</span>` : '');

export type ValueClass = 'bool' | 'num' | 'str' | 'plain';

export function valueClass(raw: string): ValueClass {
  const v = raw.trim();
  if (/^(true|false|null|yes|no)$/i.test(v)) return 'bool';
  if (/^[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$/.test(v)) return 'num';
  if (/^(".*"|'.*')$/.test(v)) return 'str';
  return 'plain';
}

/** A value with its surrounding blanks kept outside the span. */
function value(raw: string): string {
  const lead = raw.match(/^\s*/)?.[0] ?? '';
  const trail = raw.slice(lead.length).match(/\s*$/)?.[0] ?? '';
  const core = raw.slice(lead.length, raw.length - trail.length);
  const cls = valueClass(core);
  return escapeHtml(lead) + (cls === 'plain' ? escapeHtml(core) : span(cls, core)) + escapeHtml(trail);
}

function keyValue(line: string, separators: RegExp): string {
  const m = line.match(separators);
  if (!m || m.index === undefined || m.index === 0) return escapeHtml(line);
  const key = line.slice(0, m.index);
  return span('key', key) + span('punct', m[0]) + value(line.slice(m.index + m[0].length));
}

function propertiesLine(line: string): string {
  if (/^\s*[#!]/.test(line)) return span('comment', line);
  return keyValue(line, /\s*[=:]\s*/);
}

function iniLine(line: string): string {
  if (/^\s*[#;]/.test(line)) return span('comment', line);
  if (/^\s*\[[^\]]*\]\s*$/.test(line)) return span('section', line);
  return keyValue(line, /\s*=\s*/);
}

function yamlLine(line: string): string {
  if (/^\s*#/.test(line)) return span('comment', line);
  const item = line.match(/^(\s*)(- )(.*)$/);
  if (item) return escapeHtml(item[1]) + span('punct', item[2]) + yamlBody(item[3]);
  return yamlBody(line);
}

function yamlBody(text: string): string {
  const m = text.match(/^(\s*)([^:#]+?)(:)(\s|$)(.*)$/);
  if (!m) return value(text);
  return escapeHtml(m[1]) + span('key', m[2]) + span('punct', m[3]) + escapeHtml(m[4]) + value(m[5]);
}

function jsonText(text: string): string {
  const token = /("(?:[^"\\]|\\.)*")(\s*:)?|\b(true|false|null)\b|(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)/g;
  let out = '';
  let at = 0;
  for (let m = token.exec(text); m; m = token.exec(text)) {
    out += escapeHtml(text.slice(at, m.index));
    if (m[1] !== undefined) out += m[2] !== undefined ? span('key', m[1]) + escapeHtml(m[2]) : span('str', m[1]);
    else if (m[3] !== undefined) out += span('bool', m[3]);
    else out += span('num', m[4]);
    at = m.index + m[0].length;
  }
  return out + escapeHtml(text.slice(at));
}

/** The text as HTML with its parts classed for colouring. */
export function highlight(text: string, language: Language): string {
  if (language === 'plain') return escapeHtml(text);
  if (language === 'json') return jsonText(text);
  const line = language === 'properties' ? propertiesLine : language === 'yaml' ? yamlLine : iniLine;
  return text.split('\n').map(line).join('\n');
}
