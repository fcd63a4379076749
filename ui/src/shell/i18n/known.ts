// Texts that reach the screens as French data (the catalogues and presets
// kept in the code, the back end's own sentences): shown in the interface's
// language when a dictionary section holds them, as they came otherwise. A
// dictionary text with {{placeholders}} matches a sentence of that form and
// hands the pieces over.
import { tr } from './tr';

type Table = { [key: string]: string | Table };

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export interface KnownTexts {
  (text: string): string;
  /** Whether the text is one the dictionary section holds. */
  knows(text: string): boolean;
}

export function knownTexts(section: string, table: Table): KnownTexts {
  const exact = new Map<string, string>();
  const shaped: { re: RegExp; key: string; french: string; names: string[] }[] = [];
  const walk = (node: Table, path: string) => {
    for (const [k, v] of Object.entries(node)) {
      const key = `${path}.${k}`;
      if (typeof v !== 'string') {
        walk(v, key);
        continue;
      }
      const names = [...v.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]);
      if (names.length === 0) {
        exact.set(v, key);
        continue;
      }
      const source = v.split(/\{\{\w+\}\}/).map(escape).join('(.+?)');
      shaped.push({ re: new RegExp(`^${source}$`, 's'), key, french: v, names });
    }
  };
  walk(table, section);
  const lookup = (text: string) => {
    const key = exact.get(text);
    if (key) return tr(key, text);
    for (const s of shaped) {
      const m = s.re.exec(text);
      if (m) return tr(s.key, s.french, Object.fromEntries(s.names.map((n, i) => [n, m[i + 1]])));
    }
    return text;
  };
  return Object.assign(lookup, { knows: (text: string) => exact.has(text) || shaped.some((s) => s.re.test(text)) });
}
