// The CurseForge side of the mod manager: the dependency entries as the
// install plan reads them, and the plan of an install (mods de-duplicated by id).
import { tr } from '../../shell/i18n/tr';
import type { CfDependencyFile, CfFile as CfFileRecord, CfModSummary } from '../../generated/tools.records';

export const CF_LOADERS = ['fabric', 'quilt', 'forge', 'neoforge'] as const;

export type CfMod = CfModSummary;
export type CfFile = Pick<CfFileRecord, 'modId' | 'id' | 'fileName' | 'displayName' | 'downloadUrl'>;

export interface CfResolved {
  modName: string;
  /** The mod this one is needed by; null for a mod the user picked. */
  isDependencyOf: string | null;
  file: CfFile;
}

/** A resolved dependency entry; the back end names the requiring mod by its numeric id. */
export function cfResolvedOf(r: CfDependencyFile): CfResolved {
  const f = r.file;
  return {
    modName: r.modName,
    isDependencyOf: r.isDependencyOf === null ? null : String(r.isDependencyOf),
    file: { modId: f.modId, id: f.id, fileName: f.fileName, displayName: f.displayName, downloadUrl: f.downloadUrl || null },
  };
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

export const withoutUrlText = (n: number) => tr('srvMods.curseforge.withoutUrl', '{{n}} fichier(s) sans downloadUrl (probable lock CurseForge)', { n });
