// "Étape 3 — Paramètres & lancement": the preset's notes, the machine's
// capacity and one field per visible variable (version lists loaded from the
// flavour's public list, memory fields with the machine's limit).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatNumber } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { errorText } from '../../shell/bridge';
import { presetText } from './presetText';
import type { Preset, PresetVar } from './types';
import { loadMcVersions } from './versions';

export interface Capacity {
  cores: number | null;
  ramGb: number | null;
  freeDiskGb: number | null;
}

const FREE_TEXT = '__free__';

/** The text under a memory field: the machine's RAM and a margin for the OS. */
export function memoryHint(ramGb: number | null): string | null {
  if (ramGb === null || !(ramGb > 0)) return null;
  const n = Math.floor(ramGb);
  return tr('srvInstall.memoryHint', "Max serveur : {{n}} Gio — garde une marge pour l'OS (ex : {{example}}G).", { n, example: Math.max(1, n - 1) });
}

function VersionField({ v, value, flavor, onChange }: { v: PresetVar; value: string; flavor: string; onChange: (value: string) => void }) {
  const { t } = useTranslation();
  const [versions, setVersions] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [free, setFree] = useState(false);
  useEffect(() => {
    let live = true;
    setVersions(null);
    setError(null);
    loadMcVersions(flavor).then(
      (list) => live && setVersions(list),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [flavor]);
  const id = `qzn-inst-${v.name}`;
  const listed = versions?.includes(value) ?? false;
  const showText = error !== null || free || (versions !== null && !listed && v.allowFreeText);
  return (
    <div className="qzn-inst-field">
      <label htmlFor={id}>{presetText(v.label)}</label>
      {versions && (
        <select
          id={id}
          data-var={v.name}
          value={showText ? FREE_TEXT : value}
          onChange={(e) => {
            if (e.target.value === FREE_TEXT) setFree(true);
            else {
              setFree(false);
              onChange(e.target.value);
            }
          }}
        >
          {!listed && !showText && <option value={value}>{value}</option>}
          {versions.map((ver) => (
            <option key={ver} value={ver}>{ver}</option>
          ))}
          {v.allowFreeText && <option value={FREE_TEXT}>{t('srvInstall.freeText', '— saisie libre —')}</option>}
        </select>
      )}
      {!versions && !error && <small className="qzn-srv-muted">{t('srvInstall.loadingVersions', 'Chargement des versions…')}</small>}
      {error !== null && <small className="qzn-inst-warn">{t('srvInstall.versionsFailed', 'API indisponible : {{error}} — saisie libre ci-dessous.', { error })}</small>}
      {showText && <input type="text" aria-label={t('srvInstall.freeTextOf', '{{label}} (saisie libre)', { label: presetText(v.label) })} data-var={v.name} value={value} onChange={(e) => onChange(e.target.value)} />}
      {v.description && <small className="qzn-srv-muted">{presetText(v.description)}</small>}
    </div>
  );
}

export function VarField({ v, value, values, capacity, onChange }: { v: PresetVar; value: string; values: Record<string, string>; capacity: Capacity | null; onChange: (value: string) => void }) {
  useTranslation();
  const id = `qzn-inst-${v.name}`;
  if (v.dynamic) {
    const flavor = values[v.dynamic.deps[0]] ?? '';
    return <VersionField v={v} value={value} flavor={flavor} onChange={onChange} />;
  }
  if (v.type === 'boolean') {
    return (
      <div className="qzn-inst-field qzn-inst-check">
        <label>
          <input type="checkbox" data-var={v.name} checked={value === 'true'} onChange={(e) => onChange(e.target.checked ? 'true' : 'false')} /> {presetText(v.label)}
        </label>
        {v.description && <small className="qzn-srv-muted">{presetText(v.description)}</small>}
      </div>
    );
  }
  const hint = v.type === 'memory' ? memoryHint(capacity?.ramGb ?? null) : null;
  return (
    <div className="qzn-inst-field">
      <label htmlFor={id}>
        {presetText(v.label)}
        {v.secret && <span className="qzn-inst-req"> *</span>}
      </label>
      {v.type === 'select' && v.options ? (
        <select id={id} data-var={v.name} value={value} onChange={(e) => onChange(e.target.value)}>
          {v.options.map((o) => (
            <option key={o.value} value={o.value}>{presetText(o.label)}</option>
          ))}
        </select>
      ) : (
        <input
          id={id}
          data-var={v.name}
          type={v.secret ? 'password' : v.type === 'port' || v.type === 'number' ? 'number' : 'text'}
          {...(v.type === 'port' ? { min: 1, max: 65535 } : {})}
          autoComplete={v.secret ? 'new-password' : 'off'}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
      {hint && <small className="qzn-srv-muted">{hint}</small>}
      {v.description && <small className="qzn-srv-muted">{presetText(v.description)}</small>}
    </div>
  );
}

/** The first missing or out-of-range value, as the text shown under the form. */
export function formProblem(preset: Preset, values: Record<string, string>): string | null {
  for (const v of preset.vars) {
    if (v.hidden) continue;
    const value = (values[v.name] ?? '').trim();
    const label = presetText(v.label);
    if (v.secret && value === '') return tr('srvInstall.mustFill', '« {{label}} » est obligatoire.', { label });
    if (v.type === 'port' && value !== '') {
      const n = Number(value);
      if (!Number.isInteger(n) || n < 1 || n > 65535) return tr('srvInstall.mustPort', '« {{label}} » doit être un port entre 1 et 65535.', { label });
    }
    if (v.type === 'number' && value !== '' && !Number.isFinite(Number(value))) return tr('srvInstall.mustNumber', '« {{label}} » doit être un nombre.', { label });
  }
  return null;
}

/** A size with one decimal, written the interface's way (7,5 in French). */
export const oneDecimal = (n: number) => formatNumber(n, { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false });

export function CapacityLine({ capacity }: { capacity: Capacity | null }) {
  const { t } = useTranslation();
  if (!capacity) return null;
  const parts = [
    capacity.cores !== null ? t('srvInstall.cores', '{{n}} cœurs', { n: capacity.cores }) : null,
    capacity.ramGb !== null ? t('srvInstall.ramOf', '{{n}} Gio de RAM', { n: oneDecimal(capacity.ramGb) }) : null,
    capacity.freeDiskGb !== null ? t('srvInstall.freeDisk', '{{n}} Gio libres', { n: oneDecimal(capacity.freeDiskGb) }) : null,
  ].filter(Boolean);
  if (parts.length === 0) return null;
  return <p className="qzn-srv-muted" data-testid="install-capacity">{t('srvInstall.machine', 'Machine : {{parts}}', { parts: parts.join(' · ') })}</p>;
}
