// The local model server screen: connection, installed models and the
// default one, downloads, a quick test, and the sample transcription and
// vision tabs (examples only: no real analysis runs here).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { aiApi } from '../api';
import { usePullStore } from '../pull';
import { formatSize, STATUS_LABELS, useOllamaStore, WHISPER_MODELS } from '../stores/ollama';
import { formatTime } from '../../shell/i18n/time';

export const RECOMMENDED = ['llama3.2:3b', 'qwen2.5:1.5b', 'phi3:mini', 'mistral:7b', 'llava:7b'];

const SAMPLE_TRANSCRIPTS = [
  'Bonjour à tous, bienvenue sur le stream de ce soir.',
  'On lance la partie dans deux minutes, préparez-vous.',
  'Merci pour les follows, on vise le top 10 aujourd’hui.',
];
const SAMPLE_VISION = ['Une capture de jeu avec un personnage au centre et une interface en bas.', 'Un paysage de montagne au coucher du soleil.', 'Un tableau de scores avec deux équipes.'];

export function OllamaCore() {
  const { t } = useTranslation();
  const s = useOllamaStore();
  const pull = usePullStore();
  const [question, setQuestion] = useState('');
  const [name, setName] = useState('');
  const [tab, setTab] = useState<'test' | 'audio' | 'vision'>('test');
  const [working, setWorking] = useState(false);
  useEffect(() => {
    if (useOllamaStore.getState().status === 'disconnected') void s.actions.ping();
  }, []);
  const ready = s.status === 'ready';
  const test = async () => {
    try {
      await s.actions.quickTest(question);
      setQuestion('');
    } catch (e) {
      showToast({ variant: 'danger', title: t('ai.ollama.testFailed', 'Test impossible'), description: errorText(e), userError: true });
    }
  };
  const doPull = async (model: string) => {
    const ok = await pull.pull(model, () => void s.actions.ping());
    if (ok) showToast({ variant: 'success', title: t('ai.ollama.pulled', 'Modèle téléchargé'), description: model });
  };
  const remove = async (model: string) => {
    try {
      await aiApi.ollamaDelete(model);
      showToast({ title: t('ai.ollama.deleted', 'Modèle supprimé'), description: model });
      await s.actions.ping();
    } catch (e) {
      showToast({ variant: 'danger', title: t('ai.ollama.deleteFailed', 'Suppression impossible'), description: errorText(e), userError: true });
    }
  };
  const sample = (kind: 'transcriptions' | 'visionEntries', f: File | undefined) => {
    if (!f || !ready) return;
    setWorking(true);
    const delay = kind === 'transcriptions' ? 2500 : 2000;
    setTimeout(() => {
      const pool = kind === 'transcriptions' ? SAMPLE_TRANSCRIPTS : SAMPLE_VISION;
      const pick = Math.floor(Math.random() * pool.length);
      const text = t(`ai.samples.${kind}.s${pick}`, pool[pick]);
      const seconds = Math.max(8, Math.round(f.size / 16000));
      s.actions.addEntry(kind, { id: `${Date.now()}`, fileName: f.name, size: f.size, model: kind === 'transcriptions' ? s.defaultWhisperModel : s.defaultVisionModel, text: kind === 'transcriptions' ? `${text} (${seconds}s)` : text, at: Date.now() });
      setWorking(false);
    }, delay);
  };
  const progress = pull.progress;
  return (
    <div className="qzn-ai-studio" data-testid="ollama-core" data-status={s.status}>
      <header>
        <h3>{t('ai.ollama.title', 'Ollama Core')}</h3>
        <small className="qzn-profile-muted">{t('ai.ollama.subtitle', 'LLM local · serveur HTTP · 100% offline')}</small>
      </header>
      <section className="qzn-settings-card">
        <div className="qzn-ai-bar">
          <strong data-testid="ollama-status">{t(`ai.ollama.status.${s.status}`, STATUS_LABELS[s.status])}</strong>
          <input className="qzn-input" value={s.baseUrl} aria-label={t('ai.ollama.address', 'Adresse du serveur')} onChange={(e) => s.actions.setBaseUrl(e.target.value)} />
          <Button size="sm" variant="secondary" onClick={() => void s.actions.ping()} data-testid="ollama-ping">{t('ai.ollama.ping', 'Ping')}</Button>
          <small className="qzn-profile-muted">{t('ai.ollama.defaultPort', 'par défaut · :11434')}</small>
          {s.lastPingAt && <small className="qzn-profile-muted">{formatTime(s.lastPingAt, { timeStyle: 'medium' })}</small>}
        </div>
        {s.status === 'error' && <p className="qzn-ai-error" role="alert" data-testid="ollama-error">{s.lastError}</p>}
      </section>
      <section className="qzn-settings-card">
        <h4>{t('ai.ollama.installed', 'Modèles installés')}</h4>
        {!ready ? (
          <p className="qzn-profile-muted">{t('ai.ollama.connectFirst', 'Connecte le serveur')}</p>
        ) : s.models.length === 0 ? (
          <p className="qzn-profile-muted">{t('ai.ollama.noModel', 'Aucun modèle')} — {t('ai.ollama.noModelHint', 'Installe un modèle via `ollama pull <name>`.')}</p>
        ) : (
          <ul className="qzn-plain-list" data-testid="ollama-models">
            {s.models.map((m) => (
              <li key={m.name} className="qzn-settings-row" data-testid="ollama-model" data-model={m.name}>
                <label className="qzn-check">
                  <input type="radio" name="ollama-default" checked={s.defaultModel === m.name} onChange={() => s.actions.setDefaultModel(m.name)} />
                  <strong>{m.name}</strong>
                </label>
                <small>{m.sizeMb ? formatSize(m.sizeMb) : ''} {m.quant} · {m.capabilities.join(', ')}</small>
                <Button size="sm" variant="ghost" onClick={() => void remove(m.name)}>{t('ai.ollama.delete', 'Supprimer')}</Button>
              </li>
            ))}
          </ul>
        )}
        <div className="qzn-ai-bar">
          <input className="qzn-input" value={name} placeholder={RECOMMENDED[1]} aria-label={t('ai.ollama.pullName', 'Modèle à télécharger')} onChange={(e) => setName(e.target.value)} list="ollama-recommended" data-testid="ollama-pull-name" />
          <datalist id="ollama-recommended">{RECOMMENDED.map((m) => <option key={m} value={m} />)}</datalist>
          <Button size="sm" disabled={!name.trim() || !!pull.model || !ready} onClick={() => void doPull(name)} data-testid="ollama-pull">{t('ai.ollama.pull', 'Télécharger')}</Button>
        </div>
        {pull.model && (
          <div data-testid="ollama-pull-progress">
            <small>{pull.model} · {progress?.status ?? '…'} · {progress?.percent ?? 0} %</small>
            <progress max={100} value={progress?.percent ?? 0} />
          </div>
        )}
        {pull.error && <p className="qzn-ai-error" role="alert" data-testid="ollama-pull-error">{pull.error}</p>}
      </section>
      <nav role="tablist" className="qzn-ai-tabs">
        <button type="button" role="tab" aria-selected={tab === 'test'} onClick={() => setTab('test')}>{t('ai.ollama.quickTest', 'Test rapide')}</button>
        <button type="button" role="tab" aria-selected={tab === 'audio'} onClick={() => setTab('audio')}>{t('ai.ollama.audio', 'Transcription')}</button>
        <button type="button" role="tab" aria-selected={tab === 'vision'} onClick={() => setTab('vision')}>{t('ai.ollama.vision', 'Vision')}</button>
      </nav>
      {tab === 'test' && (
        <section className="qzn-settings-card" data-testid="ollama-test">
          <ul className="qzn-plain-list qzn-ai-msgs">
            {s.testMessages.map((m, i) => <li key={i} className={`qzn-ai-msg qzn-ai-msg-${m.role}`} data-testid={`ollama-test-${m.role}`}>{m.content}</li>)}
          </ul>
          {!ready && <p className="qzn-profile-muted">{t('ai.ollama.testNotReady', 'Connecte-toi au serveur avant de tester.')}</p>}
          <div className="qzn-ai-bar">
            <input className="qzn-input" value={question} aria-label={t('ai.ollama.question', 'Question')} onChange={(e) => setQuestion(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void test()} data-testid="ollama-test-input" />
            <Button size="sm" disabled={!ready || !question.trim()} loading={s.testStreaming} onClick={() => void test()} data-testid="ollama-test-send">{t('ai.ollama.ask', 'Envoyer')}</Button>
          </div>
        </section>
      )}
      {tab !== 'test' && (
        <section className="qzn-settings-card">
          <p className="qzn-chip">{t('ai.ollama.sampleOnly', 'Exemple — aucune analyse réelle')}</p>
          {tab === 'audio' && <p className="qzn-profile-muted">{WHISPER_MODELS.map((w) => `${w.name} (${formatSize(w.sizeMb)}, ${t(`ai.tables.accuracy.${w.name}`, w.accuracy)})`).join(' · ')}</p>}
          <input type="file" accept={tab === 'audio' ? 'audio/*' : 'image/*'} disabled={!ready || working} aria-label={t('ai.ollama.file', 'Fichier')} onChange={(e) => sample(tab === 'audio' ? 'transcriptions' : 'visionEntries', e.target.files?.[0])} />
          <ul className="qzn-plain-list">
            {(tab === 'audio' ? s.transcriptions : s.visionEntries).map((e) => (
              <li key={e.id}>
                <small className="qzn-chip">{t('ai.ollama.sampleOnly', 'Exemple — aucune analyse réelle')}</small> <strong>{e.fileName}</strong> · {e.text}
              </li>
            ))}
          </ul>
          <Button size="sm" variant="ghost" onClick={() => s.actions.clearEntries(tab === 'audio' ? 'transcriptions' : 'visionEntries')}>{t('ai.ollama.clear', 'Effacer')}</Button>
        </section>
      )}
    </div>
  );
}
