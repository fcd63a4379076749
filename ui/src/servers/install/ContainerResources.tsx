// The RAM and disk budget of a container installed on this PC: the RAM is
// applied to the running container (docker update), the disk budget is only
// kept as a guide for the gauges.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatNumber } from '../../shell/i18n/time';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { FileAccess } from '../tools/types';
import { patchInstallVars } from './installState';
import { stateValues } from './lifecycle';
import { commandLine } from './render';
import { DISK_RISK_TEXT, dockerUpdateMemoryPs, dockerUpdateMemoryScript, GIB, parseMemoryGb, RAM_RISK_TEXT, riskLevel, type Resources } from './resources';
import type { InstallState, Preset } from './types';

const fmt = (n: number) => (Number.isInteger(n) ? String(n) : formatNumber(n, { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false }));
const dotted = (n: number) => (Number.isInteger(n) ? String(n) : n.toFixed(1));

export interface ContainerResourcesProps {
  access: FileAccess;
  partyId: number;
  preset: Preset;
  state: InstallState;
  resources: Resources | null;
  hostWindows: boolean;
  disabled: boolean;
  onStateChange: (s: InstallState | null) => void;
  begin: (what: string) => boolean;
  end: () => void;
}

export function ContainerResources({ access, partyId, preset, state, resources, hostWindows, disabled, onStateChange, begin, end }: ContainerResourcesProps) {
  const { t } = useTranslation();
  const values = stateValues(preset, state);
  const ramTotal = resources?.hostMemTotalBytes ? Math.max(1, Math.floor(resources.hostMemTotalBytes / GIB)) : 32;
  const freeDisk = resources?.diskFreeBytes ? Math.max(1, Math.floor(resources.diskFreeBytes / GIB)) : 50;
  const [ram, setRam] = useState(() => Math.min(parseMemoryGb(values.memory_max), Math.max(1, ramTotal)));
  const [disk, setDisk] = useState(() => {
    const kept = Number(values.disk_budget_gb);
    return Number.isFinite(kept) && kept > 0 ? kept : Math.min(10, freeDisk);
  });
  const ramRisk = riskLevel(ram, ramTotal);
  const diskRisk = riskLevel(disk, freeDisk);

  const applyRam = async () => {
    if (!begin('ram')) return;
    try {
      const name = values.container_name ?? '';
      const r = await access.exec(hostWindows ? commandLine(dockerUpdateMemoryPs(name, ram), 'powershell') : commandLine(dockerUpdateMemoryScript(name, ram), 'bash'), 30);
      if (r.exitCode !== 0) {
        showToast({ title: t('srvInstall.ramExit', 'RAM non appliquée : exit code {{code}}', { code: r.exitCode ?? '?' }), description: (r.stderr || r.stdout).trim().split('\n').slice(-2).join('\n') || undefined, variant: 'danger', userError: true });
        return;
      }
      const next = patchInstallVars(partyId, { memory_max: `${dotted(ram)}G` });
      showToast({ title: t('srvInstall.ramApplied', 'RAM appliquée'), description: t('srvInstall.ramAppliedText', '{{n}} Gio pour {{name}}', { n: fmt(ram), name }), variant: 'success' });
      if (next) onStateChange(next);
    } catch (e) {
      showToast({ title: t('srvInstall.ramFailed', 'RAM non appliquée'), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      end();
    }
  };

  const saveDisk = () => {
    const next = patchInstallVars(partyId, { disk_budget_gb: String(disk) });
    showToast({ title: t('srvInstall.diskSaved', 'Budget disque enregistré'), description: t('srvInstall.diskSavedText', '{{n}} Gio (indicatif)', { n: fmt(disk) }), variant: 'success' });
    if (next) onStateChange(next);
  };

  return (
    <div className="qzn-inst-budget" data-testid="install-container-resources">
      <div className="qzn-inst-field">
        <label htmlFor="qzn-inst-ram">{t('srvInstall.ramLabel', 'RAM du conteneur : {{n}} Gio / {{total}} Gio', { n: fmt(ram), total: ramTotal })}</label>
        <input id="qzn-inst-ram" type="range" min={1} max={ramTotal} step={0.5} value={ram} onChange={(e) => setRam(Number(e.target.value))} data-testid="install-ram" />
        <small className={`qzn-inst-risk qzn-inst-risk-${ramRisk}`} data-risk={ramRisk}>{t(`srvInstall.ramRisk.${ramRisk}`, RAM_RISK_TEXT[ramRisk])}</small>
        <Button size="sm" onClick={() => void applyRam()} disabled={disabled} data-testid="install-apply-ram">{t('srvInstall.applyRam', 'Appliquer la RAM')}</Button>
      </div>
      <div className="qzn-inst-field">
        <label htmlFor="qzn-inst-disk">{t('srvInstall.diskLabel', 'Budget disque : {{n}} Gio / {{free}} Gio libres', { n: fmt(disk), free: freeDisk })}</label>
        <input id="qzn-inst-disk" type="range" min={1} max={freeDisk} step={1} value={disk} onChange={(e) => setDisk(Number(e.target.value))} data-testid="install-disk" />
        <small className={`qzn-inst-risk qzn-inst-risk-${diskRisk}`} data-risk={diskRisk}>{t(`srvInstall.diskRisk.${diskRisk}`, DISK_RISK_TEXT[diskRisk])}</small>
        <Button size="sm" variant="secondary" onClick={saveDisk} disabled={disabled} data-testid="install-save-disk">{t('srvInstall.saveDisk', 'Enregistrer le budget disque')}</Button>
      </div>
    </div>
  );
}
