// The CurseForge side of the mod manager: readers of the search and
// dependency answers, and the plan of an install (mods de-duplicated by id).

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : 0);
/** A field under its camelCase name, else its snake_case one. */
const pick = (r: Row, camel: string) => (camel in r ? r[camel] : r[camel.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)]);

export const CF_LOADERS = ['fabric', 'quilt', 'forge', 'neoforge'] as const;

export interface CfMod {
  id: number;
  name: string;
  slug: string;
  summary: string;
  downloadCount: number;
}

export interface CfFile {
  modId: number;
  id: number;
  fileName: string;
  displayName: string;
  downloadUrl: string | null;
}

export interface CfResolved {
  modName: string;
  /** The mod this one is needed by; null for a mod the user picked. */
  isDependencyOf: string | null;
  file: CfFile;
}

export function cfModsFromRows(raw: unknown): CfMod[] {
  return (Array.isArray(raw) ? (raw as Row[]) : [])
    .filter((r) => r && typeof r === 'object' && num(r.id) > 0)
    .map((r) => ({ id: num(r.id), name: str(r.name), slug: str(r.slug), summary: str(r.summary), downloadCount: num(pick(r, 'downloadCount')) }));
}

export function cfResolvedFromRows(raw: unknown): CfResolved[] {
  const out: CfResolved[] = [];
  for (const r of Array.isArray(raw) ? (raw as Row[]) : []) {
    if (!r || typeof r !== 'object') continue;
    const f = pick(r, 'file');
    if (!f || typeof f !== 'object') continue;
    const fr = f as Row;
    const url = str(pick(fr, 'downloadUrl'));
    const parent = pick(r, 'isDependencyOf');
    out.push({
      modName: str(pick(r, 'modName')),
      // The back end names the requiring mod by its numeric id.
      isDependencyOf: typeof parent === 'number' && Number.isFinite(parent) ? String(parent) : typeof parent === 'string' && parent ? parent : null,
      file: { modId: num(pick(fr, 'modId')), id: num(fr.id), fileName: str(pick(fr, 'fileName')), displayName: str(pick(fr, 'displayName')), downloadUrl: url || null },
    });
  }
  return out;
}

export interface CfPlan {
  items: CfResolved[];
  roots: number;
  dependencies: number;
  /** Files the catalogue gives no download address for. */
  withoutUrl: number;
}

/** The resolved lists of every picked mod, one entry per mod id (a mod
 *  picked by the user stays a root even when another needs it). */
export function planInstall(lists: CfResolved[][]): CfPlan {
  const byMod = new Map<number, CfResolved>();
  for (const list of lists) {
    for (const item of list) {
      const known = byMod.get(item.file.modId);
      if (!known || (known.isDependencyOf !== null && item.isDependencyOf === null)) byMod.set(item.file.modId, item);
    }
  }
  const items = [...byMod.values()];
  const roots = items.filter((i) => i.isDependencyOf === null).length;
  return { items, roots, dependencies: items.length - roots, withoutUrl: items.filter((i) => !i.file.downloadUrl).length };
}

export const withoutUrlText = (n: number) => `${n} fichier(s) sans downloadUrl (probable lock CurseForge)`;
