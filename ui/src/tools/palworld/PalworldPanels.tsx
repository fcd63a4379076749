// Palworld extras of the players section, read from the world save: the
// save's levels (a local server's from its recorded data folder, a public
// one's over SFTP), the players of the save who are not online, and a
// player's pals and items, read after asking the server to "Save".
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { errorText } from '../../shell/bridge';
import { serverFolderOf, serverToolsApi, useInstallState, type PlayerList, type PlayerRow, type ServerCtx } from '../../servers';
import { palworldApi } from './api';

/** A pal of the save: its name and level, and whether it is a boss or a lucky one. */
const palLine = (name: string, level: number | string, kind: 'boss' | 'shiny' | null) =>
  kind === 'boss' ? tr('srvPlayers.pal.palBoss', '{{name}} · Niv. {{level}} · boss', { name, level })
    : kind === 'shiny' ? tr('srvPlayers.pal.palShiny', '{{name}} · Niv. {{level}} · shiny', { name, level })
      : tr('srvPlayers.pal.palLine', '{{name}} · Niv. {{level}}', { name, level });

export const noDataFolderText = () => tr('srvPlayers.pal.noDataFolder', 'Dossier de données du serveur introuvable (réinstalle ou ré-enregistre la config).');
const PAGE = 24;

type Row = Record<string, unknown>;
export interface SavePlayer {
  uid: string;
  nickname: string | null;
  level: number | null;
}

const asPlayers = (rows: unknown): SavePlayer[] =>
  (Array.isArray(rows) ? (rows as Row[]) : []).map((r) => ({
    uid: String(r.uid_hex ?? '').toUpperCase(),
    nickname: typeof r.nickname === 'string' ? r.nickname : null,
    level: typeof r.level === 'number' ? r.level : null,
  }));

/** The data folder of a server on this machine, from its recorded install. */
function useDataFolder(ctx: ServerCtx): string | null {
  const { state } = useInstallState(ctx.party.id);
  return serverFolderOf(state);
}

/** The save's players: a public server's over SFTP, a local one's from its data folder. */
export function useSavePlayers(ctx: ServerCtx): { players: SavePlayer[] | null; error: string | null } {
  const remote = ctx.party.partyType === 'dedicated';
  const folder = useDataFolder(ctx);
  const [players, setPlayers] = useState<SavePlayer[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!remote && !folder) {
      setPlayers(null);
      setError(noDataFolderText());
      return undefined;
    }
    let live = true;
    setError(null);
    const read = remote
      ? serverToolsApi.palworldWorldStatsSftp(ctx.party.id).then((s) => asPlayers(s.players))
      : palworldApi.levels(folder ?? '').then(asPlayers);
    read.then(
      (list) => live && setPlayers(list),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [remote, folder, ctx.party.id]);
  return { players, error };
}

/** The save's players who are not online (matched by nickname or UID), by level. */
export function offlinePlayers(save: SavePlayer[], online: PlayerRow[]): SavePlayer[] {
  const names = new Set(online.map((r) => r.name.trim().toLowerCase()));
  const uids = new Set(online.map((r) => (r.playerUid ?? '').toUpperCase()).filter(Boolean));
  return save
    .filter((p) => !uids.has(p.uid) && !(p.nickname && names.has(p.nickname.trim().toLowerCase())))
    .sort((a, b) => (b.level ?? 0) - (a.level ?? 0));
}

export function PalworldOffline({ ctx, online }: { ctx: ServerCtx; online: PlayerRow[] }) {
  const { t } = useTranslation();
  const { players, error } = useSavePlayers(ctx);
  const rows = players ? offlinePlayers(players, online) : [];
  return (
    <div className="qzn-srv-panel" data-testid="pal-offline">
      <h5>{t('srvPlayers.tabs.offline', 'Hors-ligne')}</h5>
      {error && <p className="qzn-players-error" role="alert">{error}</p>}
      {!error && !players && <p className="qzn-srv-muted">{t('srvPlayers.pal.readingSave', 'Lecture de la sauvegarde…')}</p>}
      {players && rows.length === 0 && <p className="qzn-srv-muted">{t('palworldStats.noOffline', 'Aucun joueur hors-ligne dans la sauvegarde.')}</p>}
      {rows.length > 0 && (
        <ul className="qzn-players-list">
          {rows.map((p) => (
            <li key={p.uid} data-testid="pal-offline-row" data-uid={p.uid}>
              <b>{p.nickname ?? t('srvPlayers.pal.unnamed', 'Joueur {{uid}}', { uid: p.uid.slice(0, 8) })}</b> <small>{t('srvPlayers.pal.level', 'Niv. {{level}}', { level: p.level ?? '—' })}</small> <small className="qzn-srv-muted">UID {p.uid}</small>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

type Shown = { kind: 'pals' | 'inventory'; lines: string[]; note: string; page: number } | { kind: 'error'; text: string } | null;

/** Pals and inventory open from a row: the server saves first, then the local save is read. */
export function PalworldDetails({ ctx, list, player }: { ctx: ServerCtx; list: Pick<PlayerList, 'send'>; player: PlayerRow }) {
  const { t } = useTranslation();
  const folder = useDataFolder(ctx);
  const [shown, setShown] = useState<Shown>(null);
  const [busy, setBusy] = useState(false);
  const open = async (kind: 'pals' | 'inventory') => {
    if (!folder) {
      setShown({ kind: 'error', text: noDataFolderText() });
      return;
    }
    setBusy(true);
    try {
      // The world save is only as fresh as the server's last "Save".
      await list.send('Save').catch(() => undefined);
      const uid = player.playerUid ?? player.identifier;
      if (kind === 'pals') {
        const r = await palworldApi.pals(folder, uid);
        setShown({ kind, page: 0, note: r.note, lines: r.pals.map((p) => palLine(p.nickname ?? p.character_id, p.level ?? '—', p.is_boss ? 'boss' : p.is_lucky ? 'shiny' : null)) });
      } else {
        const r = await palworldApi.inventory(folder, uid, player.name);
        setShown({ kind, page: 0, note: r.note, lines: r.items.map((i) => `${i.item_id} × ${i.count}`) });
      }
    } catch (e) {
      setShown({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-mc-details" data-testid="pal-details">
      <small className="qzn-srv-muted">UID {player.playerUid ?? '—'}</small>
      <button type="button" onClick={() => void open('pals')} disabled={busy}>{t('srvPlayers.pal.pals', 'Pals')}</button>
      <button type="button" onClick={() => void open('inventory')} disabled={busy}>{t('srvPlayers.pal.inventory', 'Inventaire')}</button>
      {shown?.kind === 'error' && <p className="qzn-players-error" role="alert">{shown.text}</p>}
      {shown && shown.kind !== 'error' && (
        <div data-testid={`pal-${shown.kind}`}>
          <ul>
            {shown.lines.slice(shown.page * PAGE, (shown.page + 1) * PAGE).map((line, i) => <li key={`${i}-${line}`}>{line}</li>)}
          </ul>
          {shown.lines.length > PAGE && (
            <div className="qzn-admin-row">
              <button type="button" disabled={shown.page === 0} onClick={() => setShown({ ...shown, page: shown.page - 1 })}>‹</button>
              <small>{shown.page + 1} / {Math.ceil(shown.lines.length / PAGE)}</small>
              <button type="button" disabled={(shown.page + 1) * PAGE >= shown.lines.length} onClick={() => setShown({ ...shown, page: shown.page + 1 })}>›</button>
            </div>
          )}
          <small className="qzn-srv-muted">{shown.note}</small>
        </div>
      )}
    </div>
  );
}
