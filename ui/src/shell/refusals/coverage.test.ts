// Every interface language has a table of the back end's refusals with
// exactly the French keys, each text with the same placeholders as the
// French one.
import { describe, expect, it } from 'vitest';
import { LANGUAGE_CODES } from '../i18n/languages';
import { texts as french } from './fr';

const files = import.meta.glob<{ texts: Record<string, string> }>(['./*.ts', '!./*.test.ts', '!./index.ts', '!./match.ts'], { eager: true });
const tableOf = (code: string) => files[`./${code}.ts`]?.texts;
const placeholders = (s: string) => [...s.matchAll(/\{\{v(\d+)\}\}/g)].map((m) => m[1]).sort();
const frenchKeys = Object.keys(french).sort();

describe('refusal tables', () => {
  it('holds a table for every interface language, and none for another language', () => {
    expect(LANGUAGE_CODES.filter((code) => !tableOf(code))).toEqual([]);
    expect(Object.keys(files).map((f) => f.slice(2, -3)).filter((code) => !LANGUAGE_CODES.includes(code))).toEqual([]);
  });

  describe.each(LANGUAGE_CODES.filter((code) => code !== 'fr'))('%s', (code) => {
    const table = tableOf(code);
    it('has exactly the French keys', () => {
      expect(Object.keys(table!).sort()).toEqual(frenchKeys);
    });
    it('keeps the placeholders of each French text', () => {
      const differ = frenchKeys.filter((k) => table![k] !== undefined && placeholders(table![k]).join() !== placeholders(french[k]).join());
      expect(differ.map((k) => `${k}: ${french[k]} → ${table![k]}`)).toEqual([]);
    });
    it('has no empty text', () => {
      expect(frenchKeys.filter((k) => table![k] !== undefined && table![k].trim() === '')).toEqual([]);
    });
  });
});
