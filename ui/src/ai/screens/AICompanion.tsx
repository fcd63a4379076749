// The floating companion: Ctrl/Cmd+Shift+A anywhere, Escape closes. It
// answers one prompt at a time, in the cloud (the configured provider, paid
// in gems) or on the local model server, with the screen's context.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { trackActivity } from '../../social';
import { aiApi } from '../api';
import { ACTIONS, contextLine, PROMPT_MAX, suggestionFor, systemPrompt, type CompanionAction } from '../companion';
import { aiManaged } from '../managed';
import { useAIContextStore } from '../stores/context';
import { useCompanionStore } from '../stores/companion';
import { useOllamaStore } from '../stores/ollama';
import { usePromptLibraryStore } from '../stores/prompts';
import { gate, refreshBalance } from '../wallet';
import '../ai.css';

/** The panel's keyboard: the toggle works while typing too. */
export function useCompanionShortcut() {
  useEffect(() => {
    const on = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.shiftKey && e.key.toLowerCase() === 'a') {
        e.preventDefault();
        useCompanionStore.getState().toggle();
      } else if (e.key === 'Escape' && useCompanionStore.getState().open) useCompanionStore.getState().setOpen(false);
    };
    window.addEventListener('keydown', on, true);
    return () => window.removeEventListener('keydown', on, true);
  }, []);
}

/** Sends one companion prompt; answers the reply text. */
export async function askCompanion(prompt: string, system: string): Promise<string> {
  const c = useCompanionStore.getState();
  if (c.mode === 'local') {
    if (useOllamaStore.getState().status !== 'ready') throw new Error('Connecte Ollama d’abord (Apps → Ollama).');
    return useOllamaStore.getState().actions.chat(system, prompt);
  }
  const s = useSettingsStore.getState();
  const refused = gate(s.aiProvider);
  if (refused) throw new Error(refused);
  const messages = [
    { role: 'system', content: system },
    { role: 'user', content: prompt },
  ];
  try {
    if (s.aiProvider === 'quenzo') return (await aiManaged.chat({ messages, temperature: s.aiTemperature, maxTokens: s.aiMaxTokens })).reply;
    return await aiApi.chat({ provider: s.aiProvider, model: s.aiModel, temperature: s.aiTemperature, maxTokens: s.aiMaxTokens }, messages);
  } finally {
    void refreshBalance();
  }
}

export function AICompanion() {
  const { t } = useTranslation();
  useCompanionShortcut();
  const c = useCompanionStore();
  const provider = useSettingsStore((s) => s.aiProvider);
  const model = useSettingsStore((s) => s.aiModel);
  const localModel = useOllamaStore((s) => s.defaultModel);
  const { mainView, scope } = useNavigationStore();
  const ctx = useAIContextStore((s) => s.context);
  const templates = usePromptLibraryStore((s) => s.templates);
  const [keyMissing, setKeyMissing] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (!c.open) return;
    const timer = setTimeout(() => input.current?.focus(), 50);
    if (provider !== 'ollama' && provider !== 'quenzo') {
      aiApi.keyStatus(provider).then((v) => setKeyMissing(v !== true)).catch(() => setKeyMissing(true));
    } else setKeyMissing(false);
    return () => clearTimeout(timer);
  }, [c.open, provider]);
  if (!c.open) return null;
  const place = { view: mainView, scope };
  const line = contextLine(place, ctx);
  const suggestion = suggestionFor(place, ctx);
  const send = async () => {
    const prompt = c.prompt.trim().slice(0, PROMPT_MAX);
    if (!prompt || c.loading) return;
    if (c.mode === 'cloud' && keyMissing) {
      c.setError(t('ai.companion.noKey', 'Configure une clé API dans Paramètres avant d’utiliser le Companion.'));
      return;
    }
    c.setLoading(true);
    c.setError(null);
    try {
      trackActivity('ai_chat');
      const response = await askCompanion(prompt, systemPrompt(c.action as CompanionAction, line, c.customTemplate));
      c.pushExchange({ id: `${Date.now()}`, prompt, response, action: c.action, at: Date.now() });
      c.setPrompt('');
    } catch (e) {
      const msg = errorText(e);
      c.setError(msg);
      showToast({ variant: 'danger', title: t('ai.companion.error', 'Erreur Companion'), description: msg, durationMs: 3500, userError: true });
    } finally {
      c.setLoading(false);
    }
  };
  const copy = async (text: string) => {
    await navigator.clipboard?.writeText(text).catch(() => undefined);
    showToast({ variant: 'success', title: t('ai.companion.copied', 'Réponse copiée') });
  };
  return (
    <aside className="qzn-ai-companion" role="dialog" aria-label={t('ai.companion.title', 'AI Companion')} data-testid="ai-companion" data-mode={c.mode}>
      <header className="qzn-ai-bar">
        <strong>{t('ai.companion.title', 'AI Companion')}</strong>
        {c.mode === 'local' && <small className="qzn-chip">{t('ai.companion.offline', 'Offline')}</small>}
        <small className="qzn-profile-muted">{c.mode === 'local' ? `ollama · ${localModel}` : `${provider} · ${model}`}</small>
        <button type="button" className="qzn-link" onClick={() => useNavigationStore.getState().actions.openSettings('ai')}>{t('ai.companion.settings', 'Réglages')}</button>
        <button type="button" className="qzn-link" aria-label={t('ai.companion.close', 'Fermer')} onClick={() => c.setOpen(false)}>✕</button>
      </header>
      <div className="qzn-chips" role="radiogroup" aria-label={t('ai.companion.mode', 'Mode')}>
        <button type="button" role="radio" aria-checked={c.mode === 'cloud'} onClick={() => c.setMode('cloud')}>{t('ai.companionModes.cloud', 'Cloud')}</button>
        <button type="button" role="radio" aria-checked={c.mode === 'local'} onClick={() => c.setMode('local')}>{t('ai.companionModes.local', 'Local')}</button>
      </div>
      <div className="qzn-chips">
        <span>{t('ai.companion.chat', 'Chat')}</span>
        <button type="button" onClick={() => useNavigationStore.getState().actions.setMainView('aiimage')}>{t('ai.companion.image', 'Image')}</button>
        <button type="button" onClick={() => useNavigationStore.getState().actions.setMainView('aivideo')}>{t('ai.companion.video', 'Vidéo')}</button>
        <button type="button" onClick={() => useNavigationStore.getState().actions.setMainView('aiwhisper')}>{t('ai.companion.voice', 'Voix')}</button>
      </div>
      <div className="qzn-ai-bar">
        <select className="qzn-input" value={c.action} aria-label={t('ai.companion.action', 'Action')} onChange={(e) => c.setAction(e.target.value)} data-testid="ai-companion-action">
          {(Object.keys(ACTIONS) as CompanionAction[]).map((a) => <option key={a} value={a}>{t(`ai.tables.actions.${a}`, ACTIONS[a].label)}</option>)}
        </select>
        <select className="qzn-input" value={c.customTemplate?.id ?? ''} aria-label={t('ai.companion.templates', 'Templates')} onChange={(e) => {
          const tpl = templates.find((x) => x.id === e.target.value);
          c.setCustomTemplate(tpl ? { id: tpl.id, title: tpl.title, systemPrompt: tpl.systemPrompt } : null);
        }}>
          <option value="">{t('ai.companion.templates', 'Templates')}</option>
          {templates.map((x) => <option key={x.id} value={x.id}>{x.title}</option>)}
        </select>
      </div>
      <button type="button" className="qzn-link" onClick={() => { c.setPrompt(suggestion.prompt); c.setAction(suggestion.action); }} data-testid="ai-companion-suggestion">{suggestion.label}</button>
      <textarea
        ref={input}
        className="qzn-input"
        rows={3}
        maxLength={PROMPT_MAX}
        value={c.prompt}
        aria-label={t('ai.companion.prompt', 'Ta demande')}
        placeholder={t('ai.companion.placeholder', 'Demande quelque chose… (Ctrl+Entrée)')}
        onChange={(e) => c.setPrompt(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void send();
        }}
        data-testid="ai-companion-input"
      />
      <Button size="sm" loading={c.loading} disabled={!c.prompt.trim()} onClick={() => void send()} data-testid="ai-companion-send">{t('ai.companion.send', 'Envoyer')}</Button>
      {c.error && <p className="qzn-ai-error" role="alert">{c.error}</p>}
      <ul className="qzn-plain-list" data-testid="ai-companion-history">
        {c.history.map((h) => (
          <li key={h.id} className="qzn-ai-msg qzn-ai-msg-assistant">
            <small>{h.prompt}</small>
            <p>{h.response}</p>
            <button type="button" className="qzn-link" onClick={() => void copy(h.response)}>{t('ai.companion.copy', 'Copier')}</button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
