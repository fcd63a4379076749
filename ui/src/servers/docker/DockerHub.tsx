// "Docker · Game Servers": the engine's state and the containers of this
// machine, with start, stop, logs and removal.
import { useEffect, useState } from 'react';
import { Button, EmptyState, Spinner } from '../../shell/kit';
import { DesktopOnlyFallback } from '../../shell/layout/ScreenFrame';
import type { DockerContainer } from './api';
import { ContainerList, DockerNav, EngineBadges, LogsDialog } from './parts';
import { useDockerContainersStore } from './stores';

export const INSTALL_ADVICE = 'Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».';

export function DockerHub() {
  return (
    <DesktopOnlyFallback feature="Docker" reason="Le démon Docker n'est pas disponible sur mobile. Gère tes conteneurs depuis l'app desktop Qu3nzo.">
      <Containers />
    </DesktopOnlyFallback>
  );
}

function Containers() {
  const { info, containers, showAll, infoLoading, containersLoading, lastError, lastSyncedAt, actions } = useDockerContainersStore();
  const [logsOf, setLogsOf] = useState<DockerContainer | null>(null);
  useEffect(() => {
    void actions.refreshInfo();
  }, [actions]);
  const running = info?.serverRunning === true;
  useEffect(() => {
    if (running) void actions.refreshContainers();
  }, [running, showAll, actions]);
  const recheck = async () => {
    const fresh = await actions.refreshInfo();
    if (fresh?.serverRunning) await actions.refreshContainers();
  };
  return (
    <section className="qzn-dk" data-testid="docker-hub">
      <header className="qzn-dk-head">
        <h2>Docker · Game Servers</h2>
        <EngineBadges info={info} syncedAt={lastSyncedAt} />
        <DockerNav current="dockerhub" />
      </header>
      {info === null && infoLoading && <Spinner />}
      {info && !info.installed && (
        <EmptyState title="Docker n'est pas installé" description={INSTALL_ADVICE} action={<Button size="sm" onClick={() => void recheck()} loading={infoLoading}>Revérifier</Button>} />
      )}
      {info?.installed && !running && (
        <EmptyState title="Démon Docker à l'arrêt" description="Démarre le démon Docker (sudo systemctl start docker), puis revérifie." action={<Button size="sm" onClick={() => void recheck()} loading={infoLoading}>Revérifier</Button>} />
      )}
      {running && (
        <>
          <div className="qzn-dk-toolbar">
            <label className="qzn-check">
              <input type="checkbox" checked={showAll} onChange={(e) => actions.setShowAll(e.target.checked)} data-testid="docker-show-all" />
              Inclure arrêtés
            </label>
            <Button size="sm" variant="ghost" loading={containersLoading} onClick={() => void actions.refreshContainers()} data-testid="docker-refresh">Rafraîchir</Button>
          </div>
          {containers.length === 0 && !containersLoading
            ? <EmptyState title="Aucun container" description={showAll ? 'Aucun container sur ta machine.' : 'Coche « Inclure arrêtés » pour voir aussi les containers arrêtés.'} />
            : <ContainerList containers={containers} onLogs={setLogsOf} />}
        </>
      )}
      {lastError && <p className="qzn-dk-error" role="alert">{lastError}</p>}
      <LogsDialog container={logsOf} tail={300} onClose={() => setLogsOf(null)} />
    </section>
  );
}
