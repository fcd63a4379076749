// The screens and the dictionaries say the same thing: the French text a
// screen passes as the default of a lookup is the French dictionary's text
// (so French reads the same whether the dictionaries are loaded or not), the
// rich texts' keys exist, and the screens whose texts were moved to the
// dictionaries write none inline any more.
import { describe, expect, it } from 'vitest';
import { dictionaries } from './index';

type Dict = { [key: string]: string | Dict };
const { fr, en } = dictionaries as Record<string, Dict>;

const sources = import.meta.glob<string>(['../../**/*.{ts,tsx}', '!../../**/*.test.{ts,tsx}', '!../../generated/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
});
const fileOf = (path: string) => path.replace(/^(\.\.\/)+/, '');

const leafAt = (dict: Dict, key: string): unknown => key.split('.').reduce<unknown>((node, part) => (node && typeof node === 'object' ? (node as Dict)[part] : undefined), dict);

/** A quoted source literal's text. */
const unquote = (body: string) =>
  body.replace(/\\u([0-9a-fA-F]{4})|\\(.)/g, (_m, hex: string | undefined, ch: string | undefined) => (hex ? String.fromCharCode(parseInt(hex, 16)) : ch === 'n' ? '\n' : ch === 't' ? '\t' : (ch ?? '')));

describe('French defaults of the screens', () => {
  it('equal the French dictionary', () => {
    const call = /(?<![\w.])tr?\(\s*'([A-Za-z][\w-]*(?:\.[\w-]+)+)',\s*(?:'((?:\\.|[^'\\])*)'|"((?:\\.|[^"\\])*)")/g;
    const differ: string[] = [];
    let seen = 0;
    for (const [path, text] of Object.entries(sources)) {
      for (const m of text.matchAll(call)) {
        const stored = leafAt(fr, m[1]);
        if (typeof stored !== 'string') continue;
        seen += 1;
        const given = unquote(m[2] ?? m[3]);
        if (given !== stored) differ.push(`${fileOf(path)}: ${m[1]}: «${given}» ≠ «${stored}»`);
      }
    }
    expect(seen).toBeGreaterThan(1000);
    expect(differ).toEqual([]);
  });

  it('name rich texts that both French and English have', () => {
    const missing: string[] = [];
    for (const [path, text] of Object.entries(sources)) {
      for (const m of text.matchAll(/i18nKey="([\w.-]+)"/g)) {
        if (typeof leafAt(fr, m[1]) !== 'string' || typeof leafAt(en, m[1]) !== 'string') missing.push(`${fileOf(path)}: ${m[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

// The screens whose texts all go through the dictionaries.
const MOVED = [
  'accounts/', 'ai/', 'competition/', 'games/', 'groups/', 'market/', 'parties/', 'servers/', 'social/', 'staff/',
  'streaming/', 'tools/',
  'shell/about/', 'shell/devtools/', 'shell/kit/', 'app/onboarding/', 'app/screens/', 'shell/snaps/', 'shell/voice/',
];

describe('screens moved to the dictionaries', () => {
  it('write no text inline', () => {
    // Text between tags, a quoted text attribute, or a toast's quoted title.
    const inline = [
      />([^<>{}\n;=()]*[A-Za-zÀ-ÿ]{2,}[^<>{}\n;=()]*)</g,
      /\b(?:label|title|aria-label|placeholder|description|alt|ariaLabel)="([^"]*[A-Za-zÀ-ÿ]{2,}[^"]*)"/g,
      /\btitle:\s*'([^']*[A-Za-zÀ-ÿ]{2,}[^']*)'/g,
    ];
    const files = Object.entries(sources).filter(([path]) => path.endsWith('.tsx') && MOVED.some((dir) => fileOf(path).startsWith(dir)));
    expect(files.length).toBeGreaterThan(30);
    const found = files.flatMap(([path, text]) => {
      // Comments, the French defaults of rich texts and arrows are no markup.
      const code = text.replace(/^\s*\/\/.*$/gm, '').replace(/\/\*[\s\S]*?\*\//g, '').replace(/\bdefaults="[^"]*"/g, '').replace(/=>/g, '⇒');
      const markupText = (t: string) =>
        !/^https?:/.test(t) && !/^#[0-9a-f]{3,6}$/i.test(t) && !/^:\w+:$/.test(t) && !/^\$\{/.test(t) && !t.includes('?') && !/^[,:]|^\w+:$/.test(t);
      return inline.flatMap((rx) => [...code.matchAll(rx)].map((m) => m[1].trim()).filter(markupText).map((t) => `${fileOf(path)}: ${t}`));
    });
    expect(found).toEqual([]);
  });
});
