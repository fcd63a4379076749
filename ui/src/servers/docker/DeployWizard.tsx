// "Déployer · {name}": four steps (name and restart policy, environment,
// ports, volume); a later step opens only once the earlier ones are valid.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { catalogText, type CatalogEntry } from './catalog';
import { containerNameError, defaultContainerName, envError, envRowsOf, portRowOf, portsError, ramLabel, RESTART_POLICIES, runOptsOf, type EnvRow, type PortRow, type RestartPolicy, type VolumeRow } from './logic';
import { errorText, useImageLibraryStore } from './stores';

const STEPS = 4;
const STEP_LABELS = { name: 'Nom', env: 'Environnement', ports: 'Ports', volume: 'Volume' };

export function DeployWizard({ entry, onClose }: { entry: CatalogEntry; onClose: () => void }) {
  const { t } = useTranslation();
  const runContainer = useImageLibraryStore((s) => s.actions.runContainer);
  const [step, setStep] = useState(1);
  const [name, setName] = useState(() => defaultContainerName(entry.id));
  const [restart, setRestart] = useState<RestartPolicy>('unless-stopped');
  const [env, setEnv] = useState<EnvRow[]>(() => envRowsOf(entry.env));
  const [ports, setPorts] = useState<PortRow[]>(() => entry.ports.map(portRowOf));
  const [volume, setVolume] = useState<VolumeRow>({ host: '', mount: '' });
  const [launching, setLaunching] = useState(false);
  const [launchError, setLaunchError] = useState<string | null>(null);

  const errors = [containerNameError(name), envError(env), portsError(ports), null];
  const firstInvalid = errors.findIndex((e) => e !== null);
  const canReach = (s: number) => firstInvalid < 0 || s <= firstInvalid + 1;
  const error = errors[step - 1];

  const setEnvAt = (i: number, patch: Partial<EnvRow>) => setEnv(env.map((r, k) => (k === i ? { ...r, ...patch } : r)));
  const setPortAt = (i: number, patch: Partial<PortRow>) => setPorts(ports.map((r, k) => (k === i ? { ...r, ...patch } : r)));

  const launch = async () => {
    setLaunching(true);
    setLaunchError(null);
    try {
      const id = await runContainer(runOptsOf(entry.image, name, restart, env, ports, volume));
      showToast({ title: t('srvDocker.deployed', '{{name}} déployé', { name: name.trim() }), description: t('srvDocker.deployedText', 'Container {{id}} démarré', { id: id.slice(0, 12) }), variant: 'success' });
      onClose();
      useNavigationStore.getState().actions.setMainView('dockerhub');
    } catch (e) {
      setLaunchError(errorText(e));
    } finally {
      setLaunching(false);
    }
  };

  const footer = (
    <>
      <span className="qzn-dk-step" data-testid="docker-wizard-step">{t('srvDocker.wizardStep', 'Étape {{step}} / {{steps}}', { step, steps: STEPS })}</span>
      <Button variant="ghost" size="sm" disabled={step === 1} onClick={() => setStep(step - 1)}>{t('srvDocker.previous', 'Précédent')}</Button>
      {step < STEPS
        ? <Button size="sm" disabled={error !== null} onClick={() => setStep(step + 1)} data-testid="docker-wizard-next">{t('srvDocker.next', 'Suivant')}</Button>
        : <Button size="sm" disabled={firstInvalid >= 0} loading={launching} onClick={() => void launch()} data-testid="docker-wizard-launch">{t('srvDocker.launch', 'Lancer le serveur')}</Button>}
    </>
  );

  return (
    <Dialog open onClose={onClose} size="lg" title={t('srvDocker.deployTitle', 'Déployer · {{name}}', { name: entry.name })} footer={footer}>
      <div className="qzn-dk-wizard" data-testid="docker-wizard">
        <ol className="qzn-dk-steps">
          {(['name', 'env', 'ports', 'volume'] as const).map((id, i) => (
            <li key={id}>
              <button type="button" aria-current={step === i + 1 ? 'step' : undefined} disabled={!canReach(i + 1)} onClick={() => setStep(i + 1)}>{i + 1}. {t(`srvDocker.steps.${id}`, STEP_LABELS[id])}</button>
            </li>
          ))}
        </ol>
        {step === 1 && (
          <div className="qzn-dk-form">
            <label>{t('srvDocker.containerName', 'Nom du container')}
              <input className="qzn-input" value={name} onChange={(e) => setName(e.target.value)} data-testid="docker-wizard-name" />
            </label>
            <label>{t('srvDocker.restartPolicy', 'Redémarrage')}
              <select className="qzn-input" value={restart} onChange={(e) => setRestart(e.target.value as RestartPolicy)} data-testid="docker-wizard-restart">
                {RESTART_POLICIES.map((p) => <option key={p} value={p}>{t(`srvDocker.policies.${p}`, p)}</option>)}
              </select>
            </label>
            <p className="qzn-dk-warn">{t('srvDocker.ramAdvice', 'RAM recommandée : {{ram}}', { ram: ramLabel(entry.minRamMb) })}</p>
          </div>
        )}
        {step === 2 && (
          <div className="qzn-dk-form">
            {env.map((r, i) => (
              <div key={i} className="qzn-dk-pair" data-testid="docker-wizard-env">
                <input className="qzn-input" aria-label={t('srvDocker.varName', 'Nom de la variable')} value={r.name} onChange={(e) => setEnvAt(i, { name: e.target.value })} />
                <input className="qzn-input" aria-label={t('srvDocker.varValue', 'Valeur de {{name}}', { name: r.name })} placeholder={catalogText(r.hint)} value={r.value} onChange={(e) => setEnvAt(i, { value: e.target.value })} />
                {r.required && <small>{t('srvDocker.required', 'requis')}</small>}
              </div>
            ))}
            <Button size="sm" variant="ghost" onClick={() => setEnv([...env, { name: '', value: '', required: false, hint: '' }])}>{t('srvDocker.addVar', 'Ajouter une variable')}</Button>
          </div>
        )}
        {step === 3 && (
          <div className="qzn-dk-form">
            {ports.map((p, i) => (
              <div key={i} className="qzn-dk-pair" data-testid="docker-wizard-port">
                <input className="qzn-input" aria-label={t('srvDocker.hostPort', 'Port host')} value={p.host} onChange={(e) => setPortAt(i, { host: e.target.value })} />
                <input className="qzn-input" aria-label={t('srvDocker.containerPort', 'Port container')} value={p.container} onChange={(e) => setPortAt(i, { container: e.target.value })} />
                <select className="qzn-input" aria-label={t('srvDocker.protocol', 'Protocole')} value={p.proto} onChange={(e) => setPortAt(i, { proto: e.target.value === 'udp' ? 'udp' : 'tcp' })}>
                  <option value="tcp">{'tcp'}</option>
                  <option value="udp">{'udp'}</option>
                </select>
              </div>
            ))}
          </div>
        )}
        {step === 4 && (
          <div className="qzn-dk-form">
            <label>{t('srvDocker.hostFolder', "Dossier de l'hôte (optionnel)")}
              <input className="qzn-input" value={volume.host} onChange={(e) => setVolume({ ...volume, host: e.target.value })} data-testid="docker-wizard-volume-host" />
            </label>
            <label>{t('srvDocker.mountPath', 'Chemin dans le container')}
              <input className="qzn-input" value={volume.mount} onChange={(e) => setVolume({ ...volume, mount: e.target.value })} placeholder={'/data'} data-testid="docker-wizard-volume-mount" />
            </label>
          </div>
        )}
        {error && <p className="qzn-dk-error" role="alert" data-testid="docker-wizard-error">{error}</p>}
        {launchError && <p className="qzn-dk-error" role="alert" data-testid="docker-wizard-error">{launchError}</p>}
      </div>
    </Dialog>
  );
}
