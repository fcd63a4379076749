// The "Serveurs de jeu" settings section: whether Docker is here and runs,
// the containers (the program's own game servers first) with their actions,
// and the snapshots. Servers not run in Docker are driven from their
// party's console instead.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState, Spinner, Tabs } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { dockerApi, type DockerContainer, type DockerStatus } from './api';
import { SnapshotPanel } from './Backups';
import { installAdvice } from './DockerHub';
import { dockerSentence } from './sentences';
import { isOwnServer } from './logic';
import { ContainerList, DockerNav, LogsDialog } from './parts';
import { errorText, useDockerContainersStore } from './stores';

function Servers({ status, recheck }: { status: DockerStatus; recheck: () => Promise<void> }) {
  const { t } = useTranslation();
  const { containers, containersLoading, actions } = useDockerContainersStore();
  const [logsOf, setLogsOf] = useState<DockerContainer | null>(null);
  // The section lists stopped containers too (to start them again); the
  // containers view gets its own choice back when the section closes.
  useEffect(() => {
    if (!status.running) return;
    const before = useDockerContainersStore.getState().showAll;
    actions.setShowAll(true);
    void actions.refreshContainers();
    return () => actions.setShowAll(before);
  }, [status.running, actions]);
  if (!status.running) {
    return <EmptyState title={t('srvDocker.daemonStopped', "Démon Docker à l'arrêt")} description={status.hint ? dockerSentence(status.hint) : undefined} action={<Button size="sm" onClick={() => void recheck()}>{t('srvDocker.recheck', 'Revérifier')}</Button>} />;
  }
  const own = containers.filter(isOwnServer);
  const others = containers.filter((c) => !isOwnServer(c));
  return (
    <div className="qzn-dk-settings" data-testid="gameservers-servers">
      <div className="qzn-dk-toolbar">
        <span className="qzn-dk-badge" data-ok>{t('srvDocker.versionUp', 'Docker {{version}} · démon UP', { version: status.version ?? '' })}</span>
        <Button size="sm" variant="ghost" loading={containersLoading} onClick={() => void actions.refreshContainers()}>{t('srvDocker.refresh', 'Rafraîchir')}</Button>
      </div>
      <h4>{t('srvDocker.ownServers', 'Serveurs Qu3nzo')}</h4>
      {own.length === 0 ? <p className="qzn-srv-muted">{t('srvDocker.noOwnServer', "Aucun serveur de jeu Qu3nzo. Déploie-en un depuis la bibliothèque d'images.")}</p> : <ContainerList containers={own} layout="settings" onLogs={setLogsOf} />}
      <h4>{t('srvDocker.otherContainers', 'Autres conteneurs')}</h4>
      {others.length === 0 ? <p className="qzn-srv-muted">{t('srvDocker.noOtherContainer', 'Aucun autre conteneur.')}</p> : <ContainerList containers={others} layout="settings" onLogs={setLogsOf} />}
      <p className="qzn-srv-muted">{t('srvDocker.notDockerHint', 'Les serveurs qui ne tournent pas dans Docker se pilotent depuis la console RCON de leur party.')}</p>
      <LogsDialog container={logsOf} tail={200} onClose={() => setLogsOf(null)} />
    </div>
  );
}

export function GameServersSettings() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<DockerStatus | null>(null);
  const [tab, setTab] = useState('servers');
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const recheck = useCallback(async () => {
    try {
      setStatus(await dockerApi.status());
    } catch (e) {
      showToast({ title: t('srvDocker.product', 'Docker'), description: errorText(e), variant: 'danger', userError: true });
    }
  }, []);
  useEffect(() => {
    void recheck();
  }, [recheck]);
  const install = async () => {
    setInstalling(true);
    setInstallError(null);
    try {
      showToast({ title: t('srvDocker.product', 'Docker'), description: dockerSentence(await dockerApi.install()), variant: 'success' });
      await recheck();
    } catch (e) {
      setInstallError(dockerSentence(errorText(e)));
    } finally {
      setInstalling(false);
    }
  };
  if (!status) return <Spinner />;
  return (
    <div className="qzn-settings-section" data-testid="gameservers-settings" data-installed={status.installed} data-running={status.running}>
      {!status.installed ? (
        <EmptyState
          title={t('srvDocker.missing', 'Docker introuvable. Installe-le pour héberger des serveurs conteneurisés.')}
          description={installError ?? (status.hint ? dockerSentence(status.hint) : undefined)}
          action={
            <div className="qzn-dk-actions">
              <Button size="sm" loading={installing} onClick={() => void install()} data-testid="docker-install">{t('srvDocker.install', 'Installer Docker')}</Button>
              <Button size="sm" variant="secondary" onClick={() => void recheck()} data-testid="docker-recheck">{t('srvDocker.recheck', 'Revérifier')}</Button>
            </div>
          }
        />
      ) : (
        <>
          <DockerNav />
          <Tabs items={[{ value: 'servers', label: t('srvDocker.tabServers', 'Serveurs') }, { value: 'backups', label: t('srvDocker.views.dockerbackups', 'Sauvegardes') }]} value={tab} onChange={setTab} ariaLabel={t('srvDocker.gameServers', 'Serveurs de jeu')} />
          {tab === 'servers' ? <Servers status={status} recheck={recheck} /> : <SnapshotPanel />}
        </>
      )}
      {!status.installed && installError === null && <p className="qzn-srv-muted">{installAdvice()}</p>}
    </div>
  );
}
