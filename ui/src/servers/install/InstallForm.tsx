// "Étape 3 — Paramètres & lancement": the preset's notes, the machine's
// capacity and one field per visible variable (version lists loaded from the
// flavour's public list, memory fields with the machine's limit).
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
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
  return `Max serveur : ${n} Gio — garde une marge pour l'OS (ex : ${Math.max(1, n - 1)}G).`;
}

function VersionField({ v, value, flavor, onChange }: { v: PresetVar; value: string; flavor: string; onChange: (value: string) => void }) {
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
      <label htmlFor={id}>{v.label}</label>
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
          {v.allowFreeText && <option value={FREE_TEXT}>— saisie libre —</option>}
        </select>
      )}
      {!versions && !error && <small className="qzn-srv-muted">Chargement des versions…</small>}
      {error !== null && <small className="qzn-inst-warn">API indisponible : {error} — saisie libre ci-dessous.</small>}
      {showText && <input type="text" aria-label={`${v.label} (saisie libre)`} data-var={v.name} value={value} onChange={(e) => onChange(e.target.value)} />}
      {v.description && <small className="qzn-srv-muted">{v.description}</small>}
    </div>
  );
}

export function VarField({ v, value, values, capacity, onChange }: { v: PresetVar; value: string; values: Record<string, string>; capacity: Capacity | null; onChange: (value: string) => void }) {
  const id = `qzn-inst-${v.name}`;
  if (v.dynamic) {
    const flavor = values[v.dynamic.deps[0]] ?? '';
    return <VersionField v={v} value={value} flavor={flavor} onChange={onChange} />;
  }
  if (v.type === 'boolean') {
    return (
      <div className="qzn-inst-field qzn-inst-check">
        <label>
          <input type="checkbox" data-var={v.name} checked={value === 'true'} onChange={(e) => onChange(e.target.checked ? 'true' : 'false')} /> {v.label}
        </label>
        {v.description && <small className="qzn-srv-muted">{v.description}</small>}
      </div>
    );
  }
  const hint = v.type === 'memory' ? memoryHint(capacity?.ramGb ?? null) : null;
  return (
    <div className="qzn-inst-field">
      <label htmlFor={id}>
        {v.label}
        {v.secret && <span className="qzn-inst-req"> *</span>}
      </label>
      {v.type === 'select' && v.options ? (
        <select id={id} data-var={v.name} value={value} onChange={(e) => onChange(e.target.value)}>
          {v.options.map((o) => (
            <option key={o.value} value={o.value}>{o.label}</option>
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
      {v.description && <small className="qzn-srv-muted">{v.description}</small>}
    </div>
  );
}

/** The first missing or out-of-range value, as the text shown under the form. */
export function formProblem(preset: Preset, values: Record<string, string>): string | null {
  for (const v of preset.vars) {
    if (v.hidden) continue;
    const value = (values[v.name] ?? '').trim();
    if (v.secret && value === '') return `« ${v.label} » est obligatoire.`;
    if (v.type === 'port' && value !== '') {
      const n = Number(value);
      if (!Number.isInteger(n) || n < 1 || n > 65535) return `« ${v.label} » doit être un port entre 1 et 65535.`;
    }
    if (v.type === 'number' && value !== '' && !Number.isFinite(Number(value))) return `« ${v.label} » doit être un nombre.`;
  }
  return null;
}

export function CapacityLine({ capacity }: { capacity: Capacity | null }) {
  if (!capacity) return null;
  const parts = [
    capacity.cores !== null ? `${capacity.cores} cœurs` : null,
    capacity.ramGb !== null ? `${capacity.ramGb.toFixed(1).replace('.', ',')} Gio de RAM` : null,
    capacity.freeDiskGb !== null ? `${capacity.freeDiskGb.toFixed(1).replace('.', ',')} Gio libres` : null,
  ].filter(Boolean);
  if (parts.length === 0) return null;
  return <p className="qzn-srv-muted" data-testid="install-capacity">Machine : {parts.join(' · ')}</p>;
}
