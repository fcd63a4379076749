// The console's texts are kept per section under ./text/; they are merged
// here, the file the app's dictionary loader reads. French is merged at once;
// every other language when the loader first needs it (in the built page the
// section files hand those as JSON text).
import type { LanguageCode } from '../../shell/i18n';
import { readStored, type Dict, type Stored } from '../../shell/i18n/stored';

const files = import.meta.glob<Partial<Record<LanguageCode, Stored>>>(['./text/*.ts', '!./text/*.test.ts'], { eager: true });

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}
const gather = (lang: LanguageCode) => Object.keys(files).sort().reduce<Dict>((out, name) => merge(out, readStored(files[name][lang], files[name].fr as Dict | undefined) ?? {}), {});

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
