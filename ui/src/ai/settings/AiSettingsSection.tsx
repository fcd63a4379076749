// Settings › IA: the provider, its key (kept in the system keyring, never
// shown again), the model, a connection test, the local engine, the
// generation parameters and the keys of the media services.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, PasswordInput } from '../../shell/kit';
import { useSettingsStore } from '../../shell/stores/settings';
import { aiApi, type RuntimeStatus } from '../api';
import { aiManaged } from '../managed';
import { usePullStore } from '../pull';
import { CHAT_PROVIDERS, chatModels, MEDIA_PROVIDERS, needsKey, pickModel } from '../providers';
import { refreshBalance } from '../wallet';
import '../ai.css';

export const TEST_PROMPT = 'Réponds juste « OK ».';
export const RECOMMENDED_LOCAL = ['llama3.2:3b', 'qwen2.5:1.5b', 'phi3:mini'];

/** Choosing a provider: the managed one forces its single model. */
export function chooseProvider(id: string) {
  const a = useSettingsStore.getState().actions;
  a.set('aiProvider', id);
  if (id === 'quenzo') a.set('aiModel', 'quenzo-default');
}

/** The key card of one provider: status, save (Enter) and delete. */
export function KeyCard({ provider, label, hint, present, absent }: { provider: string; label: string; hint?: string; present: string; absent: string }) {
  const { t } = useTranslation();
  const [has, setHas] = useState<boolean | null>(null);
  const [draft, setDraft] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = () =>
    aiApi
      .keyStatus(provider)
      .then((v) => setHas(v === true))
      .catch(() => setHas(false));
  useEffect(() => {
    setHas(null);
    setError(null);
    setDraft('');
    void load();
  }, [provider]);
  const save = async (e?: FormEvent) => {
    e?.preventDefault();
    const key = draft.trim();
    // A blank key is not a key: nothing is sent.
    if (!key || busy) return;
    setBusy(true);
    setError(null);
    try {
      await aiApi.setKey(provider, key);
      setDraft('');
      await load();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const remove = async () => {
    setBusy(true);
    setError(null);
    try {
      await aiApi.deleteKey(provider);
      await load();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-settings-card qzn-ai-key" onSubmit={save} data-testid={`ai-key-${provider}`} data-has-key={has === true}>
      <div className="qzn-ai-bar">
        <strong>{label}</strong>
        <small data-testid="ai-key-status" className={has ? 'qzn-ai-ok' : 'qzn-profile-muted'}>{has === null ? '…' : has ? present : absent}</small>
      </div>
      {hint && <small className="qzn-profile-muted">{hint}</small>}
      <PasswordInput value={draft} onChange={(e) => setDraft(e.target.value)} aria-label={t('ai.settings.keyField', 'Clé API {{provider}}', { provider: label })} autoComplete="off" data-testid="ai-key-input" />
      <div className="qzn-ai-bar">
        <Button size="sm" type="submit" loading={busy} disabled={!draft.trim()} data-testid="ai-key-save">{t('ai.settings.save', 'Enregistrer')}</Button>
        {has && <Button size="sm" variant="ghost" onClick={() => void remove()} disabled={busy} data-testid="ai-key-delete">{t('ai.settings.deleteKey', 'Supprimer la clé')}</Button>}
      </div>
      {error && <p className="qzn-ai-error" role="alert">{error}</p>}
    </form>
  );
}

function LocalEngine({ onPulled }: { onPulled: () => void }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<RuntimeStatus | null>(null);
  const pull = usePullStore();
  const load = () =>
    aiApi
      .ollamaStatus()
      .then(setStatus)
      .catch((e) => setStatus({ running: false, version: null, error: errorText(e) }));
  useEffect(() => {
    void load();
  }, []);
  return (
    <section className="qzn-settings-card" data-testid="ai-local-engine">
      {status === null ? (
        <small>…</small>
      ) : status.running ? (
        <p className="qzn-ai-ok">{t('ai.settings.ollamaUp', 'Ollama est actif')} · {status.version}</p>
      ) : (
        <p className="qzn-ai-error">{t('ai.settings.ollamaDown', "Ollama n'est pas joignable. Installez-le puis lancez le démon")} <code>{t('ai.settings.ollamaServe', '(ollama serve)')}</code></p>
      )}
      <div className="qzn-ai-bar">
        {RECOMMENDED_LOCAL.map((m) => (
          <Button key={m} size="sm" variant="secondary" disabled={!!pull.model || !status?.running} onClick={() => void pull.pull(m, () => {
            void load();
            onPulled();
          })}>{m}</Button>
        ))}
      </div>
      {pull.model && <progress max={100} value={pull.progress?.percent ?? 0} aria-label={pull.model} />}
      {pull.error && <p className="qzn-ai-error" role="alert">{pull.error}</p>}
    </section>
  );
}

export function AiSettingsSection() {
  const { t } = useTranslation();
  const provider = useSettingsStore((s) => s.aiProvider);
  const model = useSettingsStore((s) => s.aiModel);
  const temperature = useSettingsStore((s) => s.aiTemperature);
  const maxTokens = useSettingsStore((s) => s.aiMaxTokens);
  const [models, setModels] = useState<string[]>([]);
  const [testing, setTesting] = useState(false);
  const [listed, setListed] = useState(0);
  const [test, setTest] = useState<{ ok: boolean; text: string } | null>(null);
  const def = CHAT_PROVIDERS.find((p) => p.id === provider) ?? CHAT_PROVIDERS[0];
  useEffect(() => {
    let alive = true;
    setTest(null);
    if (provider === 'quenzo' && useSettingsStore.getState().aiModel !== 'quenzo-default') useSettingsStore.getState().actions.set('aiModel', 'quenzo-default');
    void chatModels(provider, aiApi.listModels).then((list) => {
      if (!alive) return;
      setModels(list);
      const keep = pickModel(list, useSettingsStore.getState().aiModel);
      if (keep && keep !== useSettingsStore.getState().aiModel) useSettingsStore.getState().actions.set('aiModel', keep);
    });
    return () => {
      alive = false;
    };
  }, [provider, listed]);
  const runTest = async () => {
    setTesting(true);
    setTest(null);
    try {
      if (provider === 'quenzo') {
        const { reply } = await aiManaged.chat({ messages: [{ role: 'user', content: TEST_PROMPT }], temperature: 0, maxTokens: 16 });
        void refreshBalance();
        setTest({ ok: true, text: t('ai.settings.managedOnline', 'Qu3nzo IA en ligne — réponse : ') + [...reply].slice(0, 40).join('') });
      } else {
        setTest({ ok: true, text: await aiApi.testConnection(provider, model) });
      }
    } catch (e) {
      setTest({ ok: false, text: errorText(e) });
    } finally {
      setTesting(false);
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="ai-settings">
      <h3>{t('ai.settings.provider', 'Fournisseur')}</h3>
      <div className="qzn-ai-providers" role="radiogroup" aria-label={t('ai.settings.provider', 'Fournisseur')}>
        {CHAT_PROVIDERS.map((p) => (
          <button key={p.id} type="button" role="radio" aria-checked={provider === p.id} data-provider={p.id} onClick={() => chooseProvider(p.id)} data-testid={`ai-provider-${p.id}`}>
            <strong>{p.label}</strong> <small className="qzn-chip">{t(`ai.tables.badges.${p.id}`, p.badge)}</small>
          </button>
        ))}
      </div>
      <p className="qzn-profile-muted">{t(`ai.tables.hints.${def.id}`, def.hint)}</p>
      {needsKey(provider) && provider !== 'ollama' && (
        <KeyCard provider={provider} label={def.label} present={t('ai.settings.keySaved', 'Enregistrée sur cet ordinateur')} absent={t('ai.settings.noKey', 'Aucune clé enregistrée')} />
      )}
      {provider === 'ollama' && <LocalEngine onPulled={() => setListed((n) => n + 1)} />}
      <h3>{t('ai.settings.model', 'Modèle')}</h3>
      <div className="qzn-ai-bar">
        <select className="qzn-input" value={model} disabled={provider === 'quenzo'} aria-label={t('ai.settings.model', 'Modèle')} onChange={(e) => useSettingsStore.getState().actions.set('aiModel', e.target.value)} data-testid="ai-settings-model">
          {models.map((m) => <option key={m} value={m}>{m}</option>)}
        </select>
        <Button size="sm" variant="secondary" loading={testing} onClick={() => void runTest()} data-testid="ai-test-connection">{t('ai.settings.test', 'Tester la connexion')}</Button>
      </div>
      {test && <p className={test.ok ? 'qzn-ai-ok' : 'qzn-ai-error'} role={test.ok ? 'status' : 'alert'} data-testid="ai-test-result" data-ok={test.ok}>{test.text}</p>}
      <h3>{t('ai.settings.params', 'Paramètres de génération')}</h3>
      <label className="qzn-ai-range">
        {t('ai.settings.temperature', 'Température')} · {temperature.toFixed(1)}
        <input type="range" min={0} max={2} step={0.1} value={temperature} onChange={(e) => useSettingsStore.getState().actions.setAiTemperature(Number(e.target.value))} data-testid="ai-temperature" />
        <small className="qzn-profile-muted">{t('ai.settings.precise', 'Précis (0)')} · {t('ai.settings.balanced', 'Équilibré (0.7)')} · {t('ai.settings.creative', 'Créatif (2)')}</small>
      </label>
      <label className="qzn-ai-range">
        {t('ai.settings.maxTokens', 'Tokens max')} · {maxTokens}
        <input type="range" min={256} max={32768} step={256} value={maxTokens} onChange={(e) => useSettingsStore.getState().actions.setAiMaxTokens(Number(e.target.value))} data-testid="ai-max-tokens" />
      </label>
      <h3>{t('ai.settings.media', 'Clés de génération média')}</h3>
      {MEDIA_PROVIDERS.map((m) => (
        <KeyCard key={m.id} provider={m.id} label={m.label} hint={t(`ai.tables.hints.${m.id}`, m.hint)} present={t('ai.settings.mediaKeySaved', 'Clé enregistrée sur cet ordinateur')} absent={t('ai.settings.mediaNoKey', 'Aucune clé')} />
      ))}
    </div>
  );
}
