// The console's texts are kept per section under ./text/; they are merged
// here, the file the app's dictionary loader reads. French is merged at once;
// every other language when the loader first needs it (in the built page the
// section files hand those as JSON text).
import type { LanguageCode } from '../../shell/i18n';

type Dict = { [key: string]: string | Dict };
const files = import.meta.glob<Partial<Record<LanguageCode, Dict | string>>>(['./text/*.ts', '!./text/*.test.ts'], { eager: true });
const read = (d: Dict | string | undefined): Dict => (typeof d === 'string' ? (JSON.parse(d) as Dict) : (d ?? {}));

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}
const gather = (lang: LanguageCode) => Object.keys(files).sort().reduce<Dict>((out, name) => merge(out, read(files[name][lang])), {});

export const fr = gather('fr');
export const en = () => gather('en');
export const es = () => gather('es');
export const de = () => gather('de');
export const it = () => gather('it');
export const pt = () => gather('pt');
export const ar = () => gather('ar');
export const ja = () => gather('ja');
export const zh = () => gather('zh');
export const ko = () => gather('ko');
export const ru = () => gather('ru');
