// Minecraft player details: the entity data `data get entity` prints (SNBT),
// the server's ops, bans and user cache, and the per-player statistics files.
import { tr } from '../../shell/i18n/tr';

export type Snbt = string | number | boolean | Snbt[] | { [key: string]: Snbt };

const MAX_DEPTH = 64;

/** Reads the textual NBT a Minecraft server prints. Throws on malformed text. */
export function parseSnbt(text: string): Snbt {
  let i = 0;
  const ws = () => { while (i < text.length && /\s/.test(text[i])) i++; };
  const fail = (what: string): never => { throw new Error(tr('srvPlayers.mc.snbt.at', '{{what}} à la position {{i}}', { what, i })); };
  const quoted = (): string => {
    const q = text[i++];
    let out = '';
    while (i < text.length && text[i] !== q) {
      if (text[i] === '\\' && i + 1 < text.length) i++;
      out += text[i++];
    }
    if (text[i] !== q) fail(tr('srvPlayers.mc.snbt.unterminated', 'chaîne non terminée'));
    i++;
    return out;
  };
  const bare = (key = false): string => {
    const start = i;
    const allowed = key ? /[A-Za-z0-9_\-.+]/ : /[A-Za-z0-9_\-.+:]/;
    while (i < text.length && allowed.test(text[i])) i++;
    if (i === start) fail(tr('srvPlayers.mc.snbt.value', 'valeur attendue'));
    return text.slice(start, i);
  };
  const scalar = (word: string): Snbt => {
    const m = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)([bslfdBSLFD]?)$/.exec(word);
    if (m) return Number(m[1]);
    if (word === 'true') return true;
    if (word === 'false') return false;
    return word;
  };
  const value = (depth: number): Snbt => {
    if (depth > MAX_DEPTH) fail(tr('srvPlayers.mc.snbt.deep', 'imbrication trop profonde'));
    ws();
    const c = text[i];
    if (c === '{') {
      i++;
      const out: { [key: string]: Snbt } = {};
      ws();
      if (text[i] === '}') { i++; return out; }
      for (;;) {
        ws();
        const key = text[i] === '"' || text[i] === "'" ? quoted() : bare(true);
        ws();
        if (text[i++] !== ':') fail(tr('srvPlayers.mc.snbt.colon', 'deux-points attendus'));
        out[key] = value(depth + 1);
        ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === '}') { i++; return out; }
        fail(tr('srvPlayers.mc.snbt.commaBrace', 'virgule ou accolade attendue'));
      }
    }
    if (c === '[') {
      i++;
      ws();
      if (/^[BIL];/.test(text.slice(i, i + 2))) i += 2;
      const out: Snbt[] = [];
      ws();
      if (text[i] === ']') { i++; return out; }
      for (;;) {
        out.push(value(depth + 1));
        ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === ']') { i++; return out; }
        fail(tr('srvPlayers.mc.snbt.commaBracket', 'virgule ou crochet attendu'));
      }
    }
    if (c === '"' || c === "'") return quoted();
    return scalar(bare());
  };
  const out = value(0);
  ws();
  if (i < text.length) fail(tr('srvPlayers.mc.snbt.trailing', 'texte en trop'));
  return out;
}

/** The NBT part of "{name} has the following entity data: …". */
export function entityDataOf(reply: string): string | null {
  const m = /has the following entity data:\s*([\s\S]*)$/.exec(reply);
  return m ? m[1].trim() : null;
}

export const NBT_TRUNCATED = "Réponse RCON tronquée — le serveur n'a pas renvoyé de NBT lisible. Réessaie dans quelques secondes (le joueur vient peut-être de bouger ou la commande est en cours).";
export const NBT_CONNECTION_LOST = 'Connexion RCON perdue. Le panneau va se reconnecter automatiquement — réessaie après.';
export const NBT_NO_ENTITY = 'Joueur introuvable côté serveur — il vient de se déconnecter ou de changer de dimension.';
export const NBT_REFUSED = "Le serveur n'autorise pas `data get entity` via RCON (op manquant ou plugin sécu). Stats joueur indisponibles sur cette partie.";

const unreadable = (error: string) => tr('srvPlayers.mc.nbt.unreadable', 'NBT illisible ({{error}})', { error });

/** What the details panel says about a failed `data get entity` (an RCON
 *  error or a reply that holds no entity data). */
export function nbtErrorText(error: string): string {
  if (/invalid packet size|early eof|read size|read body/i.test(error)) return tr('srvPlayers.mc.nbt.truncated', NBT_TRUNCATED);
  if (/not connected|non connecté|broken pipe|connection reset|\beof\b/i.test(error)) return tr('srvPlayers.mc.nbt.lost', NBT_CONNECTION_LOST);
  if (/no entity was found|entity not found|introuvable/i.test(error)) return tr('srvPlayers.mc.nbt.noEntity', NBT_NO_ENTITY);
  if (/unknown (or incomplete )?command|disallowed|permission/i.test(error)) return tr('srvPlayers.mc.nbt.refused', NBT_REFUSED);
  return unreadable(error);
}

export interface PlayerVitals {
  health: number | null;
  maxHealth: number;
  food: number | null;
  xpLevel: number | null;
  xpTotal: number | null;
}

const numAt = (o: Snbt | undefined): number | null => (typeof o === 'number' ? o : null);
const isObj = (o: Snbt | undefined): o is { [key: string]: Snbt } => !!o && typeof o === 'object' && !Array.isArray(o);

/** Reads the entity data text, or throws with the panel's sentence. */
export function entityFromReply(reply: string): Snbt {
  const data = entityDataOf(reply);
  if (data === null) throw new Error(nbtErrorText(reply.trim() || tr('srvPlayers.mc.nbt.emptyReply', 'réponse vide')));
  try {
    return parseSnbt(data);
  } catch (e) {
    throw new Error(unreadable(e instanceof Error ? e.message : String(e)));
  }
}

export function vitalsOf(entity: Snbt): PlayerVitals {
  const e = isObj(entity) ? entity : {};
  let maxHealth = 20;
  const attributes = e.Attributes ?? e.attributes;
  if (Array.isArray(attributes)) {
    for (const a of attributes) {
      if (!isObj(a)) continue;
      const name = String(a.Name ?? a.id ?? '');
      const base = numAt(a.Base ?? a.base);
      if (/max_health$/.test(name) && base !== null) maxHealth = base;
    }
  }
  return { health: numAt(e.Health), maxHealth, food: numAt(e.foodLevel), xpLevel: numAt(e.XpLevel), xpTotal: numAt(e.XpTotal) };
}

export interface InventorySlot { slot: number; id: string; count: number; label: string }

/** "minecraft:diamond_sword" -> "Diamond Sword". */
export const itemLabel = (id: string) =>
  id.replace(/^[a-z0-9_.-]+:/, '').split('_').filter(Boolean).map((w) => w[0].toUpperCase() + w.slice(1)).join(' ');

/** The slots of an inventory list, one item per slot (the first one kept). */
export function inventoryOf(list: Snbt): InventorySlot[] {
  if (!Array.isArray(list)) return [];
  const bySlot = new Map<number, InventorySlot>();
  for (const item of list) {
    if (!isObj(item)) continue;
    const slot = numAt(item.Slot);
    const id = typeof item.id === 'string' ? item.id : null;
    if (slot === null || !id || bySlot.has(slot)) continue;
    bySlot.set(slot, { slot, id, count: numAt(item.count ?? item.Count) ?? 1, label: itemLabel(id) });
  }
  return [...bySlot.values()].sort((a, b) => a.slot - b.slot);
}

// --- server files ------------------------------------------------------------

export interface OpEntry { uuid: string; name: string; level: number | null }
export interface BanEntry { uuid: string; name: string; reason: string; expires: string; source: string }
export interface CachedUser { uuid: string; name: string }

const jsonList = (text: string): Record<string, unknown>[] => {
  try {
    const v = JSON.parse(text) as unknown;
    return Array.isArray(v) ? v.filter((e): e is Record<string, unknown> => !!e && typeof e === 'object') : [];
  } catch {
    return [];
  }
};
const s = (v: unknown) => (typeof v === 'string' ? v : '');

export const parseOps = (text: string): OpEntry[] =>
  jsonList(text).map((e) => ({ uuid: s(e.uuid), name: s(e.name), level: typeof e.level === 'number' ? e.level : null })).filter((e) => e.name);

export const parseBans = (text: string): BanEntry[] =>
  jsonList(text).map((e) => ({ uuid: s(e.uuid), name: s(e.name), reason: s(e.reason), expires: s(e.expires), source: s(e.source) })).filter((e) => e.name);

export const parseUserCache = (text: string): CachedUser[] =>
  jsonList(text).map((e) => ({ uuid: s(e.uuid), name: s(e.name) })).filter((e) => e.uuid && e.name);

/** `level-name` of server.properties, `world` when absent. */
export function levelName(properties: string): string {
  for (const line of properties.split(/\r?\n/)) {
    const m = /^\s*level-name\s*[=:]\s*(.*?)\s*$/.exec(line);
    if (m && m[1]) return m[1].replace(/\\(.)/g, '$1');
  }
  return 'world';
}

/** Folders under the install (or its data/ subfolder) that may hold the server's JSON files. */
export const DATA_ROOTS = ['', 'data/'] as const;

/** Folders that may hold the per-player statistics files. */
export function statsFolders(world: string): string[] {
  const worlds = [...new Set([world, 'world'])];
  const out: string[] = [];
  for (const root of DATA_ROOTS) for (const w of worlds) for (const sub of ['stats', 'player/stats', 'players/stats']) out.push(`${root}${w}/${sub}`);
  return [...new Set(out)];
}

// --- statistics --------------------------------------------------------------

export interface PlayerStats {
  blocksMined: number;
  mobKills: number;
  playerKills: number;
  deaths: number;
  pvpDeaths: number;
  pveDeaths: number;
  damageDealt: number;
  damageTaken: number;
  playMinutes: number;
  jumps: number;
  walkCm: number;
  itemsCrafted: number;
  topMobs: [string, number][];
  killers: [string, number][];
  topBlocks: [string, number][];
  topItems: [string, number][];
  weapons: [string, number][];
  advancements: number;
}

export const WEAPON = /_sword$|_axe$|_pickaxe$|^trident$|^bow$|^crossbow$|^mace$|^shield$/;

const group = (stats: Record<string, unknown>, key: string): Record<string, number> => {
  const g = stats[`minecraft:${key}`] ?? stats[key];
  const out: Record<string, number> = {};
  if (g && typeof g === 'object') for (const [k, v] of Object.entries(g as Record<string, unknown>)) if (typeof v === 'number') out[k.replace(/^minecraft:/, '')] = v;
  return out;
};
const total = (g: Record<string, number>) => Object.values(g).reduce((a, b) => a + b, 0);
const top = (g: Record<string, number>, n = 5, keep: (k: string) => boolean = () => true): [string, number][] =>
  Object.entries(g).filter(([k, v]) => v > 0 && keep(k)).sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).slice(0, n);

/** One player's statistics file (`{world}/stats/{uuid}.json`). */
export function statsFromFile(text: string, advancements = 0): PlayerStats | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const root = parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null;
  const stats = root?.stats && typeof root.stats === 'object' ? (root.stats as Record<string, unknown>) : null;
  if (!stats) return null;
  const custom = group(stats, 'custom');
  const killedBy = group(stats, 'killed_by');
  const deaths = custom.deaths ?? 0;
  const pvpDeaths = Math.min(deaths, killedBy.player ?? 0);
  return {
    blocksMined: total(group(stats, 'mined')),
    mobKills: custom.mob_kills ?? 0,
    playerKills: custom.player_kills ?? 0,
    deaths,
    pvpDeaths,
    pveDeaths: deaths - pvpDeaths,
    damageDealt: custom.damage_dealt ?? 0,
    damageTaken: custom.damage_taken ?? 0,
    playMinutes: Math.floor((custom.play_time ?? custom.play_one_minute ?? 0) / 1200),
    jumps: custom.jump ?? 0,
    walkCm: custom.walk_one_cm ?? 0,
    itemsCrafted: total(group(stats, 'crafted')),
    topMobs: top(group(stats, 'killed')),
    killers: top(killedBy),
    topBlocks: top(group(stats, 'mined')),
    topItems: top(group(stats, 'used')),
    weapons: top(group(stats, 'used'), 8, (k) => WEAPON.test(k)),
    advancements,
  };
}

/** Finished advancements of an `advancements/{uuid}.json` file (recipes excluded). */
export function advancementCount(text: string): number {
  try {
    const v = JSON.parse(text) as Record<string, unknown>;
    return Object.entries(v).filter(([k, e]) => !k.startsWith('minecraft:recipes/') && k !== 'DataVersion' && !!e && typeof e === 'object' && (e as { done?: unknown }).done === true).length;
  } catch {
    return 0;
  }
}

export const walkKm = (cm: number) => (cm / 100000).toFixed(2);
export const damageText = (tenths: number) => (tenths / 10).toFixed(1);
export const playTimeText = (minutes: number) => (minutes < 60 ? `${minutes} min` : `${(minutes / 60).toFixed(1)} h`);
