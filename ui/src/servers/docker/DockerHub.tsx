// "Docker · Game Servers": the engine's state and the containers of this
// machine, with start, stop, logs and removal.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { Button, EmptyState, Spinner } from '../../shell/kit';
import { DesktopOnlyFallback } from '../../shell/layout/ScreenFrame';
import type { DockerContainer } from './api';
import { ContainerList, DockerNav, EngineBadges, LogsDialog } from './parts';
import { useDockerContainersStore } from './stores';

export const INSTALL_ADVICE = 'Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».';
export const installAdvice = () => tr('srvDocker.installAdvice', INSTALL_ADVICE);

export function DockerHub() {
  const { t } = useTranslation();
  return (
    <DesktopOnlyFallback feature="Docker" reason={t('srvDocker.mobile', "Le démon Docker n'est pas disponible sur mobile. Gère tes conteneurs depuis l'app desktop Qu3nzo.")}>
      <Containers />
    </DesktopOnlyFallback>
  );
}

function Containers() {
  const { t } = useTranslation();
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
        <h2>{t('srvDocker.hubTitle', 'Docker · Game Servers')}</h2>
        <EngineBadges info={info} syncedAt={lastSyncedAt} />
        <DockerNav current="dockerhub" />
      </header>
      {info === null && infoLoading && <Spinner />}
      {info && !info.installed && (
        <EmptyState title={t('srvDocker.notInstalled', "Docker n'est pas installé")} description={installAdvice()} action={<Button size="sm" onClick={() => void recheck()} loading={infoLoading}>{t('srvDocker.recheck', 'Revérifier')}</Button>} />
      )}
      {info?.installed && !running && (
        <EmptyState title={t('srvDocker.daemonStopped', "Démon Docker à l'arrêt")} description={t('srvDocker.daemonStoppedHint', 'Démarre le démon Docker (sudo systemctl start docker), puis revérifie.')} action={<Button size="sm" onClick={() => void recheck()} loading={infoLoading}>{t('srvDocker.recheck', 'Revérifier')}</Button>} />
      )}
      {running && (
        <>
          <div className="qzn-dk-toolbar">
            <label className="qzn-check">
              <input type="checkbox" checked={showAll} onChange={(e) => actions.setShowAll(e.target.checked)} data-testid="docker-show-all" />
              {t('srvDocker.includeStopped', 'Inclure arrêtés')}
            </label>
            <Button size="sm" variant="ghost" loading={containersLoading} onClick={() => void actions.refreshContainers()} data-testid="docker-refresh">{t('srvDocker.refresh', 'Rafraîchir')}</Button>
          </div>
          {containers.length === 0 && !containersLoading
            ? <EmptyState title={t('srvDocker.noContainer', 'Aucun container')} description={showAll ? t('srvDocker.noContainerHere', 'Aucun container sur ta machine.') : t('srvDocker.noContainerHint', 'Coche « Inclure arrêtés » pour voir aussi les containers arrêtés.')} />
            : <ContainerList containers={containers} onLogs={setLogsOf} />}
        </>
      )}
      {lastError && <p className="qzn-dk-error" role="alert">{lastError}</p>}
      <LogsDialog container={logsOf} tail={300} onClose={() => setLogsOf(null)} />
    </section>
  );
}
