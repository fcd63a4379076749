// The console's texts are kept per section under ./text/; they are merged
// here, the file the app's dictionary loader reads.
type Dict = { [key: string]: string | Dict };
const files = import.meta.glob<{ fr?: Dict; en?: Dict }>(['./text/*.ts', '!./text/*.test.ts'], { eager: true });

function merge(into: Dict, from: Dict): Dict {
  for (const [k, v] of Object.entries(from)) {
    const cur = into[k];
    into[k] = typeof v === 'object' && typeof cur === 'object' ? merge({ ...cur }, v) : v;
  }
  return into;
}
const gather = (lang: 'fr' | 'en') => Object.keys(files).sort().reduce<Dict>((out, name) => merge(out, files[name][lang] ?? {}), {});

export const fr = gather('fr');
export const en = gather('en');
