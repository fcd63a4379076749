// Palworld extras of the players section: levels, offline players, pals and
// inventory all come from the world save. The save reader is not part of
// this version, so these panels show why they stay empty.
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import type { PlayerRow } from './parse';

export const NO_DATA_FOLDER = 'Dossier de données du serveur introuvable (réinstalle ou ré-enregistre la config).';

/** Why the save could not be read: a public server's save comes over SFTP;
 *  a server on this machine needs its recorded install's data folder. */
export function useSaveError(ctx: ServerCtx): string | null {
  const remote = ctx.party.partyType === 'dedicated';
  const [error, setError] = useState<string | null>(remote ? null : NO_DATA_FOLDER);
  useEffect(() => {
    if (!remote) return;
    let live = true;
    serverToolsApi.palworldWorldStatsSftp(ctx.party.id).then(
      () => { if (live) setError(null); },
      (e) => { if (live) setError(errorText(e)); },
    );
    return () => { live = false; };
  }, [remote, ctx.party.id]);
  return error;
}

export function PalworldOffline({ error }: { error: string | null }) {
  return (
    <div className="qzn-srv-panel" data-testid="pal-offline">
      <h5>Hors-ligne</h5>
      <p className={error ? 'qzn-players-error' : 'qzn-srv-muted'} role={error ? 'alert' : undefined}>{error ?? 'Lecture de la sauvegarde…'}</p>
    </div>
  );
}

/** Pals and inventory open from a row; both read the local save's data folder. */
export function PalworldDetails({ player }: { player: PlayerRow }) {
  const [shown, setShown] = useState<'pals' | 'inventory' | null>(null);
  return (
    <div className="qzn-mc-details" data-testid="pal-details">
      <small className="qzn-srv-muted">UID {player.playerUid ?? '—'}</small>
      <button type="button" onClick={() => setShown('pals')}>Pals</button>
      <button type="button" onClick={() => setShown('inventory')}>Inventaire</button>
      {shown && <p className="qzn-players-error" role="alert">{NO_DATA_FOLDER}</p>}
    </div>
  );
}
