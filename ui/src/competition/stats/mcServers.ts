// Reading a Minecraft server's files for the cross-server leaderboard: the
// party's own file access (SFTP for a public server, this machine for a
// server hosted here), its recorded install for the folder, the user cache,
// the world's statistics and advancements, the current log, and the stored
// baselines. Any file or command that fails is skipped: a server without
// files adds nothing.
import type { Party } from '../../parties';
import { localAccess, remoteAccess, sftpUsable, joinPath, separatorOf, loadInstallState, serverFolderOf, DATA_ROOTS, levelName, parseUserCache, statsFolders, serverToolsApi } from '../../servers';
import type { FileAccess } from '../../servers';
import { serverStatsApi } from './api';
import { advancementsOfFile, encountersOfLog, statsOfFile, storedFromRows, withBaselines, type LivePlayer, type ServerReading } from './mcBoard';

/** A party's files: where they are reached and the folder the server's files live in ('' for the access's own base). */
export interface ServerFiles { access: FileAccess; root: string }

/** The file access of a party, by its type: its host's machine for a local
 *  server, a usable SFTP account for a public one; else null. */
export async function filesOfParty(party: Party, isHost: boolean): Promise<ServerFiles | null> {
  const folder = serverFolderOf(loadInstallState(party.id));
  if (party.partyType === 'dedicated_local') {
    if (!isHost) return null;
    let base = folder;
    if (!base) {
      const r = await serverToolsApi.localServerExec(party.id, 'pwd', 10).catch(() => null);
      base = r?.stdout.trim().split('\n').pop()?.trim() || null;
    }
    return base ? { access: localAccess(party.id, base), root: base } : null;
  }
  if (party.partyType !== 'dedicated') return null;
  const config = await serverToolsApi.sftpConfigGet(party.id).catch(() => null);
  if (!sftpUsable(config)) return null;
  return { access: remoteAccess(party.id, config.basePath), root: folder ?? '' };
}

const under = (files: ServerFiles, rel: string) => (files.root ? joinPath(files.root, rel, separatorOf(files.root)) : rel);

async function readText(files: ServerFiles, rel: string): Promise<string | null> {
  try {
    const f = await files.access.read(under(files, rel));
    return f.isBinary ? null : f.content;
  } catch {
    return null;
  }
}
async function firstText(files: ServerFiles, rels: readonly string[]): Promise<string | null> {
  for (const rel of rels) {
    const text = await readText(files, rel);
    if (text !== null) return text;
  }
  return null;
}
/** The JSON files of the first of the folders that lists. */
async function firstFolder(files: ServerFiles, rels: readonly string[]): Promise<{ folder: string; names: string[] } | null> {
  for (const folder of rels) {
    const list = await files.access.list(under(files, folder)).catch(() => null);
    if (list) return { folder, names: list.filter((e) => !e.isDir && e.name.endsWith('.json')).map((e) => e.name) };
  }
  return null;
}

const inRoots = (name: string) => DATA_ROOTS.map((r) => `${r}${name}`);
const UUID = /^[0-9a-f-]{32,36}$/i;
/** Statistics files read per server: a server with more players shows the first ones. */
const FILES_PER_SERVER = 500;

/** What one server tells of its players, before baselines. */
export async function readMinecraftServer(files: ServerFiles): Promise<{ players: LivePlayer[]; log: string | null }> {
  const names = new Map(parseUserCache((await firstText(files, inRoots('usercache.json'))) ?? '[]').map((u) => [u.uuid.toLowerCase(), u.name]));
  const level = levelName((await firstText(files, inRoots('server.properties'))) ?? '');
  const world = level.includes('..') || level.includes('/') || level.includes('\\') ? 'world' : level;
  const stats = await firstFolder(files, statsFolders(world));
  if (!stats) return { players: [], log: null };
  const players = new Map<string, LivePlayer>();
  for (const file of stats.names.slice(0, FILES_PER_SERVER)) {
    const uuid = file.slice(0, -5);
    if (!UUID.test(uuid)) continue;
    const text = await readText(files, `${stats.folder}/${file}`);
    const parsed = text === null ? null : statsOfFile(text);
    if (!parsed) continue;
    players.set(uuid.toLowerCase(), { key: uuid, name: names.get(uuid.toLowerCase()) ?? uuid.slice(0, 8), uuid, stats: parsed });
  }
  const worlds = [...new Set([world, 'world'])];
  const advancements = await firstFolder(files, DATA_ROOTS.flatMap((r) => worlds.map((w) => `${r}${w}/advancements`)));
  for (const file of advancements?.names ?? []) {
    const uuid = file.slice(0, -5).toLowerCase();
    const p = players.get(uuid);
    // Only players the user cache names get their advancements.
    if (!p || !names.has(uuid)) continue;
    const text = await readText(files, `${advancements!.folder}/${file}`);
    const by = text === null ? {} : advancementsOfFile(text);
    p.stats = { ...p.stats, advancementsBy: by, advancements: Object.values(by).reduce((a, b) => a + b, 0) };
  }
  const log = names.size > 0 ? await firstText(files, inRoots('logs/latest.log')) : null;
  return { players: [...players.values()], log };
}

/** A server's reading with its stored baselines applied; the new baselines
 *  are stored back when the caller may (a refusal changes nothing). */
export async function readServerForBoard(partyId: number, files: ServerFiles, place: { title: string; city: string; country: string }): Promise<ServerReading> {
  const { players, log } = await readMinecraftServer(files);
  const stored = storedFromRows(await serverStatsApi.stored(partyId).catch(() => []));
  const { totals, save } = withBaselines(players, stored);
  if (save.length) await serverStatsApi.store(partyId, save).catch(() => undefined);
  return { ...place, players: totals, encounters: log ? encountersOfLog(log, totals.map((p) => p.name)) : new Map() };
}
