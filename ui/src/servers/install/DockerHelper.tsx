// What a local container install shows when Docker does not answer here: the
// engine's state and the way to get it running, then "Revérifier".
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { dockerApi } from '../docker/api';
import { dockerSentence } from '../docker/sentences';

export const WSL_DOCKER_TEXT =
  "Docker n'est pas joignable depuis l'environnement d'exécution (WSL). Vérifie que Docker Desktop est démarré, puis active Settings → Resources → WSL Integration pour ta distribution par défaut, et relance.";

export function DockerHelper({ failure, onReady }: { failure: string; onReady: () => void }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<{ installed: boolean; running: boolean } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);

  const run = async (what: string, f: () => Promise<string>) => {
    setBusy(what);
    try {
      const text = dockerSentence(await f());
      setNote(text);
      showToast({ title: text || 'OK', variant: 'success' });
    } catch (e) {
      const text = dockerSentence(errorText(e));
      setNote(text);
      showToast({ title: text, variant: 'danger', userError: true });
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
      <b>{t('srvInstall.dockerRequired', 'Docker requis')}</b>
      <p className="qzn-srv-muted">{t('srvInstall.dockerSilent', 'Docker ne répond pas sur ce PC : {{failure}}', { failure })}</p>
      {status && (
        <p data-testid="install-docker-status">
          {t('srvInstall.dockerStatus', 'Docker : {{installed}} · {{running}}', {
            installed: status.installed ? t('srvInstall.dockerInstalled', 'installé') : t('srvInstall.dockerAbsent', 'absent'),
            running: status.running ? t('srvInstall.dockerRunning', 'en marche') : t('srvInstall.dockerStopped', 'arrêté'),
          })}
        </p>
      )}
      {note && <p>{note}</p>}
      <div className="qzn-srv-row">
        <Button size="sm" variant="secondary" onClick={() => void run('install', dockerApi.install)} loading={busy === 'install'} disabled={busy !== null}>{t('srvDocker.install', 'Installer Docker')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void run('start', dockerApi.desktopStart)} loading={busy === 'start'} disabled={busy !== null}>{t('srvInstall.startDocker', 'Démarrer Docker')}</Button>
        <Button size="sm" onClick={() => void recheck()} loading={busy === 'check'} disabled={busy !== null} data-testid="install-docker-recheck">{t('srvDocker.recheck', 'Revérifier')}</Button>
      </div>
    </div>
  );
}
