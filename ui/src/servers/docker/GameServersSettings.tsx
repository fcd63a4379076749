// The "Serveurs de jeu" settings section: whether Docker is here and runs,
// the containers (the program's own game servers first) with their actions,
// and the snapshots. Servers not run in Docker are driven from their
// party's console instead.
import { useCallback, useEffect, useState } from 'react';
import { Button, EmptyState, Spinner, Tabs } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { dockerApi, type DockerContainer, type DockerStatus } from './api';
import { SnapshotPanel } from './Backups';
import { INSTALL_ADVICE } from './DockerHub';
import { isOwnServer } from './logic';
import { ContainerList, DockerNav, LogsDialog } from './parts';
import { errorText, useDockerContainersStore } from './stores';

function Servers({ status, recheck }: { status: DockerStatus; recheck: () => Promise<void> }) {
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
    return <EmptyState title="Démon Docker à l'arrêt" description={status.hint ?? undefined} action={<Button size="sm" onClick={() => void recheck()}>Revérifier</Button>} />;
  }
  const own = containers.filter(isOwnServer);
  const others = containers.filter((c) => !isOwnServer(c));
  return (
    <div className="qzn-dk-settings" data-testid="gameservers-servers">
      <div className="qzn-dk-toolbar">
        <span className="qzn-dk-badge" data-ok>Docker {status.version ?? ''} · démon UP</span>
        <Button size="sm" variant="ghost" loading={containersLoading} onClick={() => void actions.refreshContainers()}>Rafraîchir</Button>
      </div>
      <h4>Serveurs Qu3nzo</h4>
      {own.length === 0 ? <p className="qzn-srv-muted">Aucun serveur de jeu Qu3nzo. Déploie-en un depuis la bibliothèque d'images.</p> : <ContainerList containers={own} layout="settings" onLogs={setLogsOf} />}
      <h4>Autres conteneurs</h4>
      {others.length === 0 ? <p className="qzn-srv-muted">Aucun autre conteneur.</p> : <ContainerList containers={others} layout="settings" onLogs={setLogsOf} />}
      <p className="qzn-srv-muted">Les serveurs qui ne tournent pas dans Docker se pilotent depuis la console RCON de leur party.</p>
      <LogsDialog container={logsOf} tail={200} onClose={() => setLogsOf(null)} />
    </div>
  );
}

export function GameServersSettings() {
  const [status, setStatus] = useState<DockerStatus | null>(null);
  const [tab, setTab] = useState('servers');
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const recheck = useCallback(async () => {
    try {
      setStatus(await dockerApi.status());
    } catch (e) {
      showToast({ title: 'Docker', description: errorText(e), variant: 'danger', userError: true });
    }
  }, []);
  useEffect(() => {
    void recheck();
  }, [recheck]);
  const install = async () => {
    setInstalling(true);
    setInstallError(null);
    try {
      showToast({ title: 'Docker', description: await dockerApi.install(), variant: 'success' });
      await recheck();
    } catch (e) {
      setInstallError(errorText(e));
    } finally {
      setInstalling(false);
    }
  };
  if (!status) return <Spinner />;
  return (
    <div className="qzn-settings-section" data-testid="gameservers-settings" data-installed={status.installed} data-running={status.running}>
      {!status.installed ? (
        <EmptyState
          title="Docker introuvable. Installe-le pour héberger des serveurs conteneurisés."
          description={installError ?? status.hint ?? undefined}
          action={
            <div className="qzn-dk-actions">
              <Button size="sm" loading={installing} onClick={() => void install()} data-testid="docker-install">Installer Docker</Button>
              <Button size="sm" variant="secondary" onClick={() => void recheck()} data-testid="docker-recheck">Revérifier</Button>
            </div>
          }
        />
      ) : (
        <>
          <DockerNav />
          <Tabs items={[{ value: 'servers', label: 'Serveurs' }, { value: 'backups', label: 'Sauvegardes' }]} value={tab} onChange={setTab} ariaLabel="Serveurs de jeu" />
          {tab === 'servers' ? <Servers status={status} recheck={recheck} /> : <SnapshotPanel />}
        </>
      )}
      {!status.installed && installError === null && <p className="qzn-srv-muted">{INSTALL_ADVICE}</p>}
    </div>
  );
}
