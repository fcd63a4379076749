// Minecraft extras of the players section: a player's vitals, inventory and
// statistics, the offline players, the ops and the bans.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, sentText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import type { FileAccess, ServerCtx } from '../tools/types';
import { cleanReason } from './actions';
import {
  advancementCount, damageText, DATA_ROOTS, entityFromReply, inventoryOf, levelName, nbtErrorText, parseBans, parseOps, parseUserCache, playTimeText,
  statsFolders, statsFromFile, vitalsOf, walkKm, type BanEntry, type CachedUser, type InventorySlot, type OpEntry, type PlayerStats, type PlayerVitals, type Snbt,
} from './minecraft';
import type { PlayerRow } from './parse';
import type { PlayerList } from './usePlayerList';

export const noFileAccessText = () => tr('srvPlayers.mc.noFileAccess', "Accès aux fichiers du serveur requis : configure l'accès SFTP dans l'onglet FTP.");
export const DETAILS_CACHE_MS = 10_000;

// Entity data by server and player, kept 10 seconds so that reopening a row
// does not ask the server again.
const entityCache = new Map<string, { at: number; entity: Snbt }>();

async function entityOf(list: PlayerList, serverId: string, name: string): Promise<Snbt> {
  const key = `${serverId}|${name}`;
  const hit = entityCache.get(key);
  if (hit && Date.now() - hit.at < DETAILS_CACHE_MS) return hit.entity;
  let reply: string;
  try {
    reply = await list.send(`data get entity ${name}`);
  } catch (e) {
    throw new Error(nbtErrorText(sentText(e)));
  }
  const entity = entityFromReply(reply);
  entityCache.set(key, { at: Date.now(), entity });
  return entity;
}

/** The first of several relative paths that reads, or an error naming them all. */
async function readFirst(access: FileAccess, paths: readonly string[]): Promise<{ path: string; content: string }> {
  const failures: string[] = [];
  for (const path of paths) {
    try {
      const file = await access.read(path);
      if (!file.isBinary) return { path, content: file.content };
      failures.push(tr('srvPlayers.mc.binaryFile', '{{path}} : fichier binaire', { path }));
    } catch (e) {
      failures.push(`${path} : ${errorText(e)}`);
    }
  }
  throw new Error(tr('srvPlayers.mc.notFound', 'Fichier introuvable ({{failures}})', { failures: failures.join(' ; ') }));
}

const inDataRoots = (name: string) => DATA_ROOTS.map((root) => `${root}${name}`);

interface ServerFiles { users: CachedUser[]; world: string }

async function serverFiles(access: FileAccess): Promise<ServerFiles> {
  const [cache, properties] = await Promise.all([
    readFirst(access, inDataRoots('usercache.json')).then((f) => f.content, () => '[]'),
    readFirst(access, inDataRoots('server.properties')).then((f) => f.content, () => ''),
  ]);
  return { users: parseUserCache(cache), world: levelName(properties) };
}

/** One player's statistics file and advancements, from the first folder holding them. */
async function statsOf(access: FileAccess, files: ServerFiles, uuid: string): Promise<PlayerStats | null> {
  for (const folder of statsFolders(files.world)) {
    let text: string;
    try {
      const file = await access.read(`${folder}/${uuid}.json`);
      text = file.content;
    } catch {
      continue;
    }
    const advancementsPath = folder.replace(/(player|players)?\/?stats$/, '').replace(/\/$/, '') + `/advancements/${uuid}.json`;
    const advancements = await access.read(advancementsPath).then((f) => advancementCount(f.content), () => 0);
    return statsFromFile(text, advancements);
  }
  return null;
}

function StatsCards({ stats }: { stats: PlayerStats }) {
  const { t } = useTranslation();
  const cards: [string, string][] = [
    [t('srvPlayers.mc.stats.walk', 'Distance à pied'), `${walkKm(stats.walkCm)} km`],
    [t('srvPlayers.mc.stats.dealt', 'Dégâts infligés'), damageText(stats.damageDealt)],
    [t('srvPlayers.mc.stats.taken', 'Dégâts reçus'), damageText(stats.damageTaken)],
    [t('srvPlayers.mc.stats.playTime', 'Temps de jeu'), playTimeText(stats.playMinutes)],
    [t('srvPlayers.mc.stats.mined', 'Blocs minés'), String(stats.blocksMined)],
    [t('srvPlayers.mc.stats.pveKills', 'Kills PvE'), String(stats.mobKills)],
    [t('srvPlayers.mc.stats.pvpKills', 'Kills PvP'), String(stats.playerKills)],
    [t('srvPlayers.mc.stats.pvpDeaths', 'Morts PvP'), String(stats.pvpDeaths)],
    [t('srvPlayers.mc.stats.pveDeaths', 'Morts PvE'), String(stats.pveDeaths)],
    [t('srvPlayers.mc.stats.jumps', 'Sauts'), String(stats.jumps)],
    [t('srvPlayers.mc.stats.crafted', 'Objets fabriqués'), String(stats.itemsCrafted)],
    [t('srvPlayers.mc.stats.advancements', 'Progrès'), String(stats.advancements)],
  ];
  const lists: [string, [string, number][]][] = [
    [t('srvPlayers.mc.stats.topMobs', 'Top mobs'), stats.topMobs],
    [t('srvPlayers.mc.stats.killers', 'Tué par'), stats.killers],
    [t('srvPlayers.mc.stats.blocks', 'Blocs'), stats.topBlocks],
    [t('srvPlayers.mc.stats.items', 'Objets'), stats.topItems],
    [t('srvPlayers.mc.stats.weapons', 'Armes'), stats.weapons],
  ];
  return (
    <div className="qzn-mc-stats" data-testid="mc-stats">
      <div className="qzn-mc-cards">
        {cards.map(([label, value]) => <div key={label} className="qzn-mc-card"><small>{label}</small><b>{value}</b></div>)}
      </div>
      <div className="qzn-mc-tops">
        {lists.filter(([, l]) => l.length > 0).map(([label, l]) => (
          <div key={label}><small>{label}</small><ol>{l.map(([k, v]) => <li key={k}>{k} · {v}</li>)}</ol></div>
        ))}
      </div>
    </div>
  );
}

const INVENTORY_SLOTS = Array.from({ length: 36 }, (_, i) => i);

function InventoryGrid({ slots }: { slots: InventorySlot[] }) {
  const { t } = useTranslation();
  const bySlot = new Map(slots.map((s) => [s.slot, s]));
  const numbers = [...new Set([...INVENTORY_SLOTS, ...slots.map((s) => s.slot)])].sort((a, b) => a - b);
  return (
    <div className="qzn-mc-inventory" data-testid="mc-inventory">
      {numbers.map((n) => {
        const item = bySlot.get(n);
        return item ? (
          <div key={n} className="qzn-mc-slot" title={`${item.label} (${item.id})`}><small>{t('srvPlayers.mc.slot', 'Slot {{n}}', { n })}</small><b>{item.label}</b><span>{item.id} ×{item.count}</span></div>
        ) : (
          <div key={n} className="qzn-mc-slot qzn-mc-slot-empty"><small>{t('srvPlayers.mc.slotEmpty', 'Slot {{n}} (vide)', { n })}</small></div>
        );
      })}
    </div>
  );
}

export function MinecraftDetails({ ctx, list, player }: { ctx: ServerCtx; list: PlayerList; player: PlayerRow }) {
  const { t } = useTranslation();
  const serverId = ctx.rconConfig?.passwordKeychainKey ?? '';
  const [vitals, setVitals] = useState<PlayerVitals | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [inventory, setInventory] = useState<InventorySlot[] | null>(null);
  const [inventoryError, setInventoryError] = useState<string | null>(null);
  const [stats, setStats] = useState<PlayerStats | null>(null);
  const live = useRef(true);
  useEffect(() => () => { live.current = false; }, []);

  useEffect(() => {
    entityOf(list, serverId, player.name).then(
      (entity) => { if (live.current) { setVitals(vitalsOf(entity)); setError(null); } },
      (e) => { if (live.current) setError(errorText(e)); },
    );
    // The panel's link changes only with the configuration (the section is
    // keyed on it); the row's name is what matters here.
  }, [serverId, player.name]);

  const access = ctx.access;
  useEffect(() => {
    if (!access) return;
    (async () => {
      const files = await serverFiles(access);
      const uuid = files.users.find((u) => u.name.toLowerCase() === player.name.toLowerCase())?.uuid;
      const found = uuid ? await statsOf(access, files, uuid) : null;
      if (live.current) setStats(found);
    })().catch(() => {});
  }, [access, player.name]);

  const loadInventory = async () => {
    setInventoryError(null);
    try {
      const reply = await list.send(`data get entity ${player.name} Inventory`).catch((e: unknown) => { throw new Error(nbtErrorText(sentText(e))); });
      if (live.current) setInventory(inventoryOf(entityFromReply(reply)));
    } catch (e) {
      if (live.current) setInventoryError(errorText(e));
    }
  };

  return (
    <div className="qzn-mc-details" data-testid="mc-details">
      {error && <p className="qzn-players-error" role="alert">{error}</p>}
      {vitals && (
        <div className="qzn-mc-vitals" data-testid="mc-vitals">
          <span>❤ {vitals.health ?? '—'} / {vitals.maxHealth}</span>
          <span>🍗 {vitals.food ?? '—'} / 20</span>
          <span>{t('srvPlayers.mc.xp', 'XP niveau {{level}} · total {{total}}', { level: vitals.xpLevel ?? '—', total: vitals.xpTotal ?? '—' })}</span>
        </div>
      )}
      <button type="button" onClick={() => void loadInventory()}>{t('srvPlayers.mc.inventory', 'Inventaire')}</button>
      {inventoryError && <p className="qzn-players-error" role="alert">{inventoryError}</p>}
      {inventory && <InventoryGrid slots={inventory} />}
      {stats && <StatsCards stats={stats} />}
    </div>
  );
}

/** Reads the server's JSON files again after each change made through the console. */
function useServerList<T>(access: FileAccess | null, file: string, parse: (text: string) => T[]) {
  const [items, setItems] = useState<T[]>([]);
  const [error, setError] = useState<string | null>(access ? null : noFileAccessText());
  const load = useCallback(() => {
    if (!access) { setError(noFileAccessText()); return; }
    readFirst(access, inDataRoots(file)).then(
      (f) => { setItems(parse(f.content)); setError(null); },
      (e) => setError(errorText(e)),
    );
  }, [access, file, parse]);
  useEffect(load, [load]);
  return { items, error, load };
}

async function runConsole(list: PlayerList, command: string, title: string) {
  try {
    const reply = await list.send(command);
    showToast({ variant: 'success', title, description: reply.trim() || command });
    return true;
  } catch (e) {
    showToast({ variant: 'danger', title: tr('srvPlayers.mc.failed', '{{title}} : échec', { title }), description: errorText(e) });
    return false;
  }
}

const askName = (message: string) => {
  const name = window.prompt(message, '')?.trim() ?? '';
  return /^[A-Za-z0-9_]{1,16}$/.test(name) ? name : name ? (showToast({ variant: 'warning', title: tr('srvPlayers.mc.badName', 'Pseudo invalide'), description: tr('srvPlayers.mc.badNameText', 'Un pseudo Minecraft : lettres, chiffres et _ (16 au plus).'), userError: true }), null) : null;
};

export function MinecraftOps({ ctx, list }: { ctx: ServerCtx; list: PlayerList }) {
  const { t } = useTranslation();
  const { items, error, load } = useServerList<OpEntry>(ctx.access, 'ops.json', parseOps);
  const op = async () => {
    const name = askName(t('srvPlayers.mc.opAsk', 'Op un joueur — pseudo :'));
    if (!name || !(await askConfirmation(t('srvPlayers.mc.opConfirm', "Donner les droits d'opérateur à {{name}} ?", { name })))) return;
    if (await runConsole(list, `op ${name}`, 'Op')) load();
  };
  const deop = async (name: string) => {
    if (!(await askConfirmation(t('srvPlayers.mc.deopConfirm', "Retirer les droits d'opérateur de {{name}} ?", { name })))) return;
    if (await runConsole(list, `deop ${name}`, 'Deop')) load();
  };
  return (
    <div className="qzn-srv-panel" data-testid="mc-ops">
      <header className="qzn-players-head"><h5>{t('srvPlayers.tabs.ops', 'Ops')}</h5>{ctx.isAdmin && <button type="button" onClick={() => void op()}>{t('srvPlayers.mc.opPlayer', 'Op un joueur')}</button>}</header>
      {error && <p className="qzn-players-error" role="alert">{error}</p>}
      {!error && items.length === 0 && <p className="qzn-srv-muted">{t('srvPlayers.mc.noOps', 'Aucun op.')}</p>}
      <ul className="qzn-mc-list">
        {items.map((o) => (
          <li key={o.uuid || o.name}><b>{o.name}</b> <small className="qzn-srv-muted">{t('srvPlayers.mc.level', 'niveau {{level}}', { level: o.level ?? '—' })}</small>
            {ctx.isAdmin && <button type="button" onClick={() => void deop(o.name)}>{t('srvPlayers.mc.deop', 'Deop')}</button>}</li>
        ))}
      </ul>
    </div>
  );
}

export function MinecraftBans({ ctx, list }: { ctx: ServerCtx; list: PlayerList }) {
  const { t } = useTranslation();
  const { items, error, load } = useServerList<BanEntry>(ctx.access, 'banned-players.json', parseBans);
  const banOffline = async () => {
    const name = askName(t('srvPlayers.mc.banAsk', 'Ban offline — pseudo :'));
    if (!name) return;
    const reason = window.prompt(t('srvPlayers.mc.banReason', 'Ban {{name}} — motif (optionnel) :', { name }), '');
    if (reason === null || !(await askConfirmation(t('srvPlayers.mc.banConfirm', 'Bannir {{name}} ?', { name })))) return;
    const clean = cleanReason(reason);
    if (await runConsole(list, clean ? `ban ${name} ${clean}` : `ban ${name}`, 'Ban')) load();
  };
  const unban = async (name: string) => {
    if (!(await askConfirmation(t('srvPlayers.mc.unbanConfirm', 'Débannir {{name}} ?', { name })))) return;
    if (await runConsole(list, `pardon ${name}`, 'Unban')) load();
  };
  return (
    <div className="qzn-srv-panel" data-testid="mc-bans">
      <header className="qzn-players-head"><h5>{t('srvPlayers.tabs.bans', 'Bannis')}</h5>{ctx.isAdmin && <button type="button" onClick={() => void banOffline()}>{t('srvPlayers.mc.banOffline', 'Ban offline')}</button>}</header>
      {error && <p className="qzn-players-error" role="alert">{error}</p>}
      {!error && items.length === 0 && <p className="qzn-srv-muted">{t('srvPlayers.mc.noBans', 'Aucun joueur banni.')}</p>}
      <ul className="qzn-mc-list">
        {items.map((b) => (
          <li key={b.uuid || b.name}><b>{b.name}</b> <small className="qzn-srv-muted">{b.reason} · {b.expires || t('srvPlayers.mc.forever', 'forever')}</small>
            {ctx.isAdmin && <button type="button" onClick={() => void unban(b.name)}>{t('srvPlayers.mc.unban', 'Unban')}</button>}</li>
        ))}
      </ul>
    </div>
  );
}

interface OfflinePlayer { user: CachedUser; stats: PlayerStats | null }

/** Statistics files read per pass; a server with more known players shows the first ones. */
const OFFLINE_LIMIT = 200;

export function MinecraftOffline({ ctx, online }: { ctx: ServerCtx; online: readonly PlayerRow[] }) {
  const { t } = useTranslation();
  const access = ctx.access;
  const [players, setPlayers] = useState<OfflinePlayer[] | null>(null);
  const [error, setError] = useState<string | null>(access ? null : noFileAccessText());
  const [open, setOpen] = useState<string | null>(null);
  const onlineKey = online.map((p) => p.name.toLowerCase()).sort().join(',');

  useEffect(() => {
    if (!access) return;
    let live = true;
    (async () => {
      const files = await serverFiles(access);
      const connected = new Set(onlineKey.split(','));
      const offline = files.users.filter((u) => !connected.has(u.name.toLowerCase())).slice(0, OFFLINE_LIMIT);
      const out: OfflinePlayer[] = [];
      for (const user of offline) out.push({ user, stats: await statsOf(access, files, user.uuid) });
      out.sort((a, b) => (b.stats?.playMinutes ?? -1) - (a.stats?.playMinutes ?? -1) || a.user.name.localeCompare(b.user.name));
      if (live) { setPlayers(out); setError(null); }
    })().catch((e: unknown) => { if (live) setError(errorText(e)); });
    return () => { live = false; };
  }, [access, onlineKey]);

  return (
    <div className="qzn-srv-panel" data-testid="mc-offline">
      <h5>{t('srvPlayers.tabs.offline', 'Hors-ligne')}</h5>
      {error && <p className="qzn-players-error" role="alert">{error}</p>}
      {players && players.length === 0 && <p className="qzn-srv-muted">{t('srvPlayers.mc.noOffline', 'Aucun joueur hors-ligne connu.')}</p>}
      <ul className="qzn-mc-list">
        {(players ?? []).map((p) => (
          <li key={p.user.uuid}>
            <button type="button" className="qzn-players-expand" aria-expanded={open === p.user.uuid} onClick={() => setOpen(open === p.user.uuid ? null : p.user.uuid)}>
              {open === p.user.uuid ? '▾' : '▸'} <b>{p.user.name}</b>
            </button>
            <small className="qzn-srv-muted">{p.stats ? playTimeText(p.stats.playMinutes) : t('srvPlayers.mc.noStats', 'pas de statistiques')}</small>
            {open === p.user.uuid && p.stats && <StatsCards stats={p.stats} />}
          </li>
        ))}
      </ul>
    </div>
  );
}
