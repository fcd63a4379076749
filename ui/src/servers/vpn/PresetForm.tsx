// The form that adds a peer preset: the values a squad admin hands out, each
// checked as it is typed; the new preset becomes the active one.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { canSaveDraft, draftProblems, emptyDraft, MAX_PRESETS, presetFromDraft, type DraftField, type PresetDraft } from './logic';
import { useVpnStore } from './store';

const FIELDS: { key: keyof PresetDraft; label: [string, string]; hint?: [string, string]; placeholder?: string; mono?: boolean; digits?: boolean }[] = [
  { key: 'label', label: ['squadVpn.label', 'Label'], placeholder: 'Squad' },
  { key: 'endpoint', label: ['squadVpn.endpoint', 'Endpoint'], hint: ['squadVpn.endpointHint', 'format : ip-ou-domaine:port'], placeholder: 'vpn.example.org:51820', mono: true },
  { key: 'serverPublicKey', label: ['squadVpn.serverKey', 'Clé publique serveur'], placeholder: 'base64…=', mono: true },
  { key: 'clientIp', label: ['squadVpn.clientIp', 'IP client (CIDR)'], placeholder: '10.8.0.2/32', mono: true },
  { key: 'allowedIps', label: ['squadVpn.allowedIps', 'Allowed IPs'], hint: ['squadVpn.allowedIpsHint', '0.0.0.0/0 = tout passe par le tunnel'], mono: true },
  { key: 'dns', label: ['squadVpn.dns', 'DNS (optionnel)'], placeholder: '1.1.1.1', mono: true },
  { key: 'keepalive', label: ['squadVpn.keepalive', 'Keepalive (s)'], hint: ['squadVpn.keepaliveHint', 'défaut 25 — utile derrière NAT'], digits: true },
];

export function PresetForm() {
  const { t } = useTranslation();
  const count = useVpnStore((s) => s.presets.length);
  const addPreset = useVpnStore((s) => s.actions.addPreset);
  const [draft, setDraft] = useState<PresetDraft>(emptyDraft);
  const problems = new Set<DraftField>(draftProblems(draft));
  const full = count >= MAX_PRESETS;
  const savable = canSaveDraft(draft, count);
  const set = (key: keyof PresetDraft, value: string) => setDraft((d) => ({ ...d, [key]: value }));
  const save = (e: FormEvent) => {
    e.preventDefault();
    if (!savable) return;
    addPreset(presetFromDraft(draft));
    setDraft(emptyDraft());
    showToast({ variant: 'success', title: t('squadVpn.added', 'Preset peer ajouté'), durationMs: 2500 });
  };
  return (
    <form className="qzn-vpn-form" onSubmit={save} data-testid="vpn-preset-form" noValidate>
      <h4>{t('squadVpn.addTitle', 'Ajouter un peer')}</h4>
      <div className="qzn-vpn-fields">
        {FIELDS.map((f) => {
          const value = draft[f.key];
          // A field says it is wrong once something was typed into it.
          const wrong = problems.has(f.key as DraftField) && value.trim() !== '';
          return (
            <label key={f.key} className="qzn-vpn-field" data-field={f.key}>
              <span>{t(...f.label)}</span>
              <input
                className={`qzn-input${f.mono ? ' qzn-vpn-mono' : ''}`}
                value={value}
                placeholder={f.placeholder}
                inputMode={f.digits ? 'numeric' : undefined}
                maxLength={f.digits ? 5 : 200}
                spellCheck={false}
                autoComplete="off"
                aria-invalid={wrong || undefined}
                disabled={full}
                onChange={(e) => set(f.key, f.digits ? e.target.value.replace(/\D/g, '') : e.target.value)}
                data-testid={`vpn-field-${f.key}`}
              />
              {f.hint && <small>{t(...f.hint)}</small>}
            </label>
          );
        })}
      </div>
      {full && <p className="qzn-vpn-muted" data-testid="vpn-presets-full">{t('squadVpn.full', '20 presets au maximum : supprime-en un pour en ajouter un autre.')}</p>}
      <Button type="submit" size="sm" disabled={!savable} data-testid="vpn-save-preset">{t('squadVpn.save', 'Enregistrer le peer')}</Button>
    </form>
  );
}
