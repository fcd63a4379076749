// Image studio: a prompt, a provider and a size, one image back (an address
// or a data URL), paid 10 gems and given back when the provider fails.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { trackActivity } from '../../social';
import { aiApi } from '../api';
import { aiManaged } from '../managed';
import { gate, refreshBalance } from '../wallet';
import { useKeyStatus } from './useKey';

export const IMAGE_PROVIDERS = [
  { id: 'quenzo', label: 'Qu3nzo IA (gems)' },
  { id: 'openai', label: 'OpenAI (DALL-E)' },
  { id: 'venice', label: 'Venice AI' },
  { id: 'recraft', label: 'Recraft' },
  { id: 'gemini', label: 'Google Imagen' },
  { id: 'stability', label: 'Stable Diffusion' },
];
export const IMAGE_SIZES = [
  { id: '1024x1024', label: 'Carré (1024×1024)' },
  { id: '1792x1024', label: 'Paysage (1792×1024)' },
  { id: '1024x1792', label: 'Portrait (1024×1792)' },
];

export function AIImageGen() {
  const { t } = useTranslation();
  const configured = useSettingsStore((s) => s.aiProvider);
  const [provider, setProvider] = useState(() => (IMAGE_PROVIDERS.some((p) => p.id === configured) ? configured : 'openai'));
  const [models, setModels] = useState<string[]>([]);
  const [model, setModel] = useState('');
  const [size, setSize] = useState('1024x1024');
  const [prompt, setPrompt] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const managed = provider === 'quenzo';
  const hasKey = useKeyStatus(provider, managed);
  const label = IMAGE_PROVIDERS.find((p) => p.id === provider)?.label ?? provider;

  useEffect(() => {
    let alive = true;
    setModels([]);
    setModel('');
    setResult(null);
    setError(null);
    if (managed) {
      setModels(['quenzo-default']);
      setModel('quenzo-default');
      return;
    }
    aiApi
      .listImageModels(provider)
      .then((list) => {
        if (!alive) return;
        const l = Array.isArray(list) ? list : [];
        setModels(l);
        setModel(l[0] ?? '');
      })
      .catch((e) => alive && setError(errorText(e)));
    return () => {
      alive = false;
    };
  }, [provider]);

  const missingKey = hasKey === false;
  const generate = async () => {
    if (busy || !prompt.trim() || !model || missingKey) return;
    const refused = gate(provider);
    if (refused) return setError(refused);
    setBusy(true);
    setError(null);
    trackActivity('ai_image_generate');
    try {
      const url = managed ? (await aiManaged.image(prompt.trim(), size)).url : await aiApi.generateImage(provider, model, prompt.trim(), size);
      setResult(url);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
      void refreshBalance();
    }
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void generate();
  };
  const open = async () => {
    if (!result) return;
    if (result.startsWith('data:')) {
      const a = document.createElement('a');
      a.href = result;
      a.download = `quenzo-image-${Date.now()}.png`;
      document.body.appendChild(a);
      a.click();
      a.remove();
    } else await framework.openUrl(result);
    showToast({ variant: 'success', title: t('ai.image.downloaded', 'Image téléchargée') });
  };
  return (
    <div className="qzn-ai-studio" data-testid="ai-image">
      <div className="qzn-ai-drawer">
        <label>
          {t('ai.studio.provider', 'Fournisseur')}
          <select className="qzn-input" value={provider} onChange={(e) => setProvider(e.target.value)} data-testid="ai-image-provider">
            {IMAGE_PROVIDERS.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
          </select>
        </label>
        <label>
          {t('ai.studio.model', 'Modèle')}
          <select className="qzn-input" value={model} disabled={managed} onChange={(e) => setModel(e.target.value)} data-testid="ai-image-model">
            {models.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
        </label>
        <label>
          {t('ai.image.size', 'Format')}
          <select className="qzn-input" value={size} onChange={(e) => setSize(e.target.value)} data-testid="ai-image-size">
            {IMAGE_SIZES.map((s) => <option key={s.id} value={s.id}>{t(`ai.tables.sizes.${s.id}`, s.label)}</option>)}
          </select>
        </label>
      </div>
      {missingKey && <p className="qzn-ai-error" role="alert" data-testid="ai-image-nokey">{t('ai.studio.noKey', 'Aucune clé API pour {{provider}}. Configure-la dans Paramètres > IA.', { provider: label })}</p>}
      <textarea className="qzn-input" rows={4} value={prompt} placeholder={t('ai.image.placeholder', 'Décris l’image à générer… (Ctrl+Entrée)')} aria-label={t('ai.studio.prompt', 'Prompt')} onChange={(e) => setPrompt(e.target.value)} onKeyDown={onKey} data-testid="ai-image-prompt" />
      <Button onClick={() => void generate()} loading={busy} disabled={!prompt.trim() || !model || missingKey} data-testid="ai-image-generate">{t('ai.image.generate', 'Générer (10 gems)')}</Button>
      {error && <p className="qzn-ai-error" role="alert" data-testid="ai-image-error">{error}</p>}
      {result && (
        <figure className="qzn-ai-result" data-testid="ai-image-result">
          <img src={result} alt={prompt} />
          <Button size="sm" variant="secondary" onClick={() => void open()}>{t('ai.image.open', 'Télécharger / Ouvrir')}</Button>
        </figure>
      )}
    </div>
  );
}
