// Pieces the Docker views and the game-server settings share: the links
// between the four views, the engine badges, the container rows with their
// actions, and the logs dialog.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { askConfirmation } from '../../shell/confirm';
import { Button, Dialog, Spinner } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import type { DockerContainer } from './api';
import { containerName, isRunning } from './logic';
import { errorText, useDockerContainersStore, type EngineInfo } from './stores';
import './docker.css';
import { formatTime } from '../../shell/i18n/time';

export const DOCKER_VIEWS = [
  ['dockerhub', 'Containers'],
  ['dockerimages', "Bibliothèque d'images"],
  ['dockerdiscovery', 'Découverte'],
  ['dockerbackups', 'Sauvegardes'],
] as const;

export function DockerNav({ current }: { current?: string }) {
  const { t } = useTranslation();
  return (
    <nav className="qzn-dk-nav" aria-label={t('srvDocker.product', 'Docker')}>
      {DOCKER_VIEWS.map(([view, label]) => (
        <button key={view} type="button" data-view={view} aria-current={current === view ? 'page' : undefined} onClick={() => useNavigationStore.getState().actions.setMainView(view)}>
          {t(`srvDocker.views.${view}`, label)}
        </button>
      ))}
    </nav>
  );
}

const clock = (at: number) => formatTime(at, { hour: '2-digit', minute: '2-digit', second: '2-digit' });

export function EngineBadges({ info, syncedAt }: { info: EngineInfo | null; syncedAt: number | null }) {
  const { t } = useTranslation();
  if (!info) return null;
  return (
    <div className="qzn-dk-badges" data-testid="docker-badges">
      <span className="qzn-dk-badge" data-ok={info.installed}>{info.installed ? `CLI ${info.version ?? '?'}` : t('srvDocker.cliMissing', 'CLI absent')}</span>
      <span className="qzn-dk-badge" data-ok={info.serverRunning} data-testid="docker-daemon">{info.serverRunning ? t('srvDocker.daemonUp', 'Démon UP') : t('srvDocker.daemonDown', 'Démon DOWN')}</span>
      {syncedAt !== null && <span className="qzn-dk-badge">{t('srvDocker.syncedAt', 'MAJ : {{time}}', { time: clock(syncedAt) })}</span>}
    </div>
  );
}

/** The last lines of a container's log, refreshable. */
export function LogsDialog({ container, tail, onClose }: { container: DockerContainer | null; tail: number; onClose: () => void }) {
  const { t } = useTranslation();
  const fetchLogs = useDockerContainersStore((s) => s.actions.fetchLogs);
  const [text, setText] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const load = async (c: DockerContainer) => {
    setLoading(true);
    try {
      const out = await fetchLogs(c.id, tail);
      setText(out.trim() ? out : t('srvDocker.logsEmpty', '(vide)'));
    } catch (e) {
      setText(t('srvDocker.logsError', 'Erreur : {{error}}', { error: errorText(e) }));
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    setText(null);
    if (container) void load(container);
  }, [container?.id]);
  if (!container) return null;
  return (
    <Dialog open onClose={onClose} size="lg" title={t('srvDocker.logsTitle', 'Logs · {{name}}', { name: containerName(container) })}
      footer={<Button variant="secondary" size="sm" loading={loading} onClick={() => void load(container)} data-testid="docker-logs-refresh">{t('srvDocker.refresh', 'Rafraîchir')}</Button>}>
      {text === null ? <Spinner /> : <pre className="qzn-dk-logs" data-testid="docker-logs">{text}</pre>}
    </Dialog>
  );
}

const ports = (c: DockerContainer) => c.ports.trim() || '—';

/** Container rows with their actions. The settings layout adds a restart
 *  and its own deletion warning. */
export function ContainerList({ containers, layout = 'hub', onLogs }: { containers: DockerContainer[]; layout?: 'hub' | 'settings'; onLogs: (c: DockerContainer) => void }) {
  const { t } = useTranslation();
  const { startContainer, stopContainer, removeContainer } = useDockerContainersStore((s) => s.actions);
  const [busy, setBusy] = useState<string | null>(null);
  const run = async (c: DockerContainer, what: string, step: () => Promise<void>) => {
    setBusy(`${c.id}:${what}`);
    try {
      await step();
    } catch (e) {
      showToast({ title: t('srvDocker.actionFailed', 'Échec : {{name}}', { name: containerName(c) }), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      setBusy(null);
    }
  };
  const remove = async (c: DockerContainer) => {
    const question = layout === 'settings' ? t('srvDocker.removeAsk', 'Supprimer ce conteneur ? Les données non montées seront perdues.') : t('srvDocker.removeAskNamed', 'Supprimer {{name}} ?', { name: containerName(c) });
    if (!(await askConfirmation(question, { title: t('srvDocker.remove', 'Supprimer'), okLabel: t('srvDocker.remove', 'Supprimer'), kind: 'warning' }))) return;
    await run(c, 'rm', () => removeContainer(c.id));
  };
  return (
    <ul className="qzn-dk-list">
      {containers.map((c) => {
        const up = isRunning(c);
        const name = containerName(c);
        return (
          <li key={c.id} className="qzn-dk-row" data-testid="docker-container" data-name={name} data-state={c.state}>
            <span className="qzn-dk-dot" data-up={up} aria-label={up ? 'UP' : t(`srvDocker.states.${c.state}`, c.state)} title={t(`srvDocker.states.${c.state}`, c.state)} />
            <div className="qzn-dk-main">
              <strong>{name}</strong>
              <small>{c.image} · {ports(c)}{layout === 'settings' ? ` · ${c.id.slice(0, 12)}` : ''}</small>
              <small className="qzn-dk-status">{c.status}</small>
            </div>
            <div className="qzn-dk-actions">
              {up
                ? <Button size="sm" variant="secondary" loading={busy === `${c.id}:stop`} onClick={() => void run(c, 'stop', () => stopContainer(c.id))} data-action="stop">{t('srvDocker.stop', 'Arrêter')}</Button>
                : <Button size="sm" variant="secondary" loading={busy === `${c.id}:start`} onClick={() => void run(c, 'start', () => startContainer(c.id))} data-action="start">{t('srvDocker.start', 'Démarrer')}</Button>}
              {layout === 'settings' && up && (
                <Button size="sm" variant="ghost" loading={busy === `${c.id}:restart`} onClick={() => void run(c, 'restart', async () => { await stopContainer(c.id); await startContainer(c.id); })} data-action="restart">{t('srvDocker.restart', 'Redémarrer')}</Button>
              )}
              <Button size="sm" variant="ghost" onClick={() => onLogs(c)} data-action="logs">{t('srvDocker.logs', 'Logs')}</Button>
              <Button size="sm" variant="danger" loading={busy === `${c.id}:rm`} onClick={() => void remove(c)} data-action="remove">{t('srvDocker.remove', 'Supprimer')}</Button>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
