// What a local container install shows when Docker does not answer here: the
// engine's state and the way to get it running, then "Revérifier".
import { useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { dockerApi } from '../docker/api';


export const WSL_DOCKER_TEXT =
  "Docker n'est pas joignable depuis l'environnement d'exécution (WSL). Vérifie que Docker Desktop est démarré, puis active Settings → Resources → WSL Integration pour ta distribution par défaut, et relance.";

export function DockerHelper({ failure, onReady }: { failure: string; onReady: () => void }) {
  const [status, setStatus] = useState<{ installed: boolean; running: boolean } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);

  const run = async (what: string, f: () => Promise<string>) => {
    setBusy(what);
    try {
      const text = await f();
      setNote(text);
      showToast({ title: text || 'OK', variant: 'success' });
    } catch (e) {
      setNote(errorText(e));
      showToast({ title: errorText(e), variant: 'danger', userError: true });
    } finally {
      setBusy(null);
    }
  };

  const recheck = async () => {
    setBusy('check');
    try {
      const s = await dockerApi.status();
      setStatus(s);
      if (s.installed && s.running) onReady();
    } catch (e) {
      setNote(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="qzn-inst-docker" data-testid="install-docker-helper" role="alert">
      <b>Docker requis</b>
      <p className="qzn-srv-muted">Docker ne répond pas sur ce PC : {failure}</p>
      {status && <p data-testid="install-docker-status">Docker : {status.installed ? 'installé' : 'absent'} · {status.running ? 'en marche' : 'arrêté'}</p>}
      {note && <p>{note}</p>}
      <div className="qzn-srv-row">
        <Button size="sm" variant="secondary" onClick={() => void run('install', dockerApi.install)} loading={busy === 'install'} disabled={busy !== null}>Installer Docker</Button>
        <Button size="sm" variant="secondary" onClick={() => void run('start', dockerApi.desktopStart)} loading={busy === 'start'} disabled={busy !== null}>Démarrer Docker</Button>
        <Button size="sm" onClick={() => void recheck()} loading={busy === 'check'} disabled={busy !== null} data-testid="install-docker-recheck">Revérifier</Button>
      </div>
    </div>
  );
}
