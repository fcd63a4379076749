// Speech-to-text studio: an audio file transcribed by a cloud engine with
// the user's key, or on this machine by the embedded engine (its model is
// downloaded once, the audio is prepared in the page).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, listen } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { Button } from '../../shell/kit';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { monoSamples } from '../../social';
import { speechApi, type TranscriptionResult } from '../api';
import { useKeyStatus } from './useKey';

export const ENGINES = [
  { id: 'openai', label: 'OpenAI (whisper-1)', key: 'openai' },
  { id: 'groq', label: 'Groq (ultra-rapide)', key: 'groq' },
  { id: 'google', label: 'Google Speech-to-Text', key: 'gemini' },
  { id: 'local', label: 'Local embarqué (whisper.cpp)', key: '' },
];
export const AUDIO_EXTENSIONS = ['mp3', 'mp4', 'm4a', 'wav', 'webm', 'ogg', 'flac'];

/** The refusal for a file outside the accepted formats, or null. */
export function audioRefusal(name: string): string | null {
  const ext = (name.split('.').pop() ?? '').toLowerCase();
  return AUDIO_EXTENSIONS.includes(ext) && name.includes('.') ? null : tr('ai.whisper.unsupported', 'Format non supporté : .{{ext}}. Utilise : {{list}}', { ext, list: AUDIO_EXTENSIONS.join(', ') });
}

export const formatDuration = (s: number) => {
  const m = Math.floor(s / 60);
  const r = Math.round(s % 60);
  return m > 0 ? `${m}min ${r}s` : `${r}s`;
};

const languagesOf = (pairs: string[][]): { code: string; name: string }[] => pairs.map(([code = '', name = code]) => ({ code, name }));

export function AIWhisper() {
  const { t } = useTranslation();
  const [engine, setEngine] = useState('local');
  const [models, setModels] = useState<string[]>([]);
  const [model, setModel] = useState('');
  const [languages, setLanguages] = useState<{ code: string; name: string }[]>([]);
  const [language, setLanguage] = useState('auto');
  const [file, setFile] = useState<{ name: string; path: string } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [result, setResult] = useState<TranscriptionResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const def = ENGINES.find((e) => e.id === engine) ?? ENGINES[3];
  const hasKey = useKeyStatus(def.key, engine === 'local');

  useEffect(() => {
    void speechApi.languages().then((v) => setLanguages(languagesOf(v))).catch(() => setLanguages([]));
  }, []);
  useEffect(() => {
    let alive = true;
    setModels([]);
    setModel('');
    speechApi
      .models(engine)
      .then((v) => {
        if (!alive) return;
        const list = Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
        setModels(list);
        setModel(engine === 'local' && list.includes('base') ? 'base' : (list[0] ?? ''));
      })
      .catch(() => alive && setModels([]));
    return () => {
      alive = false;
    };
  }, [engine]);

  const pick = async () => {
    const path = await pickFileToOpen(t('ai.whisper.pick', 'Choisir un fichier audio'), 'Audio', AUDIO_EXTENSIONS);
    if (!path) return;
    const name = path.split(/[\\/]/).pop() ?? path;
    const refused = audioRefusal(name);
    if (refused) return setError(refused);
    setError(null);
    setFile({ name, path });
  };
  const local = async (path: string): Promise<TranscriptionResult> => {
    if (typeof AudioContext === 'undefined') throw new Error(tr('ai.whisper.noAudioContext', 'AudioContext indisponible dans cet environnement.'));
    const bytes = Uint8Array.from(await speechApi.readAudio(path));
    if ((await speechApi.modelStatus(model)) !== true) {
      setBusy(t('ai.whisper.downloading', 'Téléchargement du modèle « {{model}} »…', { model }));
      const off = listen<{ model?: string; percent?: number }>('whisper-download-progress', (p) => {
        if (p?.model === model) setBusy(`${t('ai.whisper.downloading', 'Téléchargement du modèle « {{model}} »…', { model })} ${Math.round(Number(p.percent) || 0)} %`);
      });
      try {
        await speechApi.download(model);
      } finally {
        off();
      }
    }
    setBusy(t('ai.whisper.running', 'Transcription…'));
    return speechApi.transcribeLocal(model, await monoSamples(bytes), language || 'auto');
  };
  const run = async () => {
    if (!file || !model || busy) return;
    setBusy(t('ai.whisper.running', 'Transcription…'));
    setError(null);
    try {
      setResult(engine === 'local' ? await local(file.path) : await speechApi.transcribeApi(engine, model, file.path, language));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const copy = async () => {
    if (!result) return;
    await navigator.clipboard?.writeText(result.text).catch(() => undefined);
    showToast({ variant: 'success', title: t('ai.whisper.copied', 'Texte copié') });
  };
  const notes: Record<string, string> = {
    local: t('ai.whisper.noteLocal', '100% local, aucune clé requise. Le modèle se télécharge une seule fois au premier usage (PC uniquement).'),
    google: t('ai.whisper.noteGoogle', 'Utilise ta clé Google (Gemini). Limite : 10 Mo par fichier. Langue auto non disponible — sélectionne-en une.'),
    groq: t('ai.whisper.noteGroq', "Groq est 10–20× plus rapide qu'OpenAI. Gratuit jusqu'à 7200 min/jour."),
  };
  return (
    <div className="qzn-ai-studio" data-testid="ai-whisper">
      <div className="qzn-ai-drawer">
        <label>
          {t('ai.whisper.engine', 'Moteur')}
          <select className="qzn-input" value={engine} onChange={(e) => setEngine(e.target.value)} data-testid="ai-whisper-engine">
            {ENGINES.map((e) => <option key={e.id} value={e.id}>{t(`ai.tables.engines.${e.id}`, e.label)}</option>)}
          </select>
        </label>
        <label>
          {t('ai.studio.model', 'Modèle')}
          <select className="qzn-input" value={model} onChange={(e) => setModel(e.target.value)}>
            {models.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
        </label>
        <label>
          {t('ai.whisper.language', 'Langue')}
          <select className="qzn-input" value={language} onChange={(e) => setLanguage(e.target.value)}>
            <option value="auto">{t('ai.whisper.auto', 'Détection automatique')}</option>
            {languages.filter((l) => l.code !== 'auto').map((l) => <option key={l.code} value={l.code}>{l.name}</option>)}
          </select>
        </label>
      </div>
      {notes[engine] && <p className="qzn-profile-muted">{notes[engine]}</p>}
      {hasKey === false && <p className="qzn-ai-error" role="alert">{t('ai.studio.noKey', 'Aucune clé API pour {{provider}}. Configure-la dans Paramètres > IA.', { provider: def.label })}</p>}
      <div
        className="qzn-ai-drop"
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          const f = e.dataTransfer.files?.[0] as (File & { path?: string }) | undefined;
          if (!f) return;
          const refused = audioRefusal(f.name);
          if (refused) return setError(refused);
          setError(null);
          setFile({ name: f.name, path: f.path ?? f.name });
        }}
      >
        {file ? <strong>{file.name}</strong> : <span>{t('ai.whisper.drop', 'Dépose un fichier audio ici')}</span>}
        <Button size="sm" variant="secondary" onClick={() => void pick()}>{t('ai.whisper.pick', 'Choisir un fichier audio')}</Button>
      </div>
      <Button onClick={() => void run()} disabled={!file || !model || !!busy || hasKey === false} loading={!!busy}>{t('ai.whisper.transcribe', 'Transcrire')}</Button>
      {busy && <p className="qzn-profile-muted" role="status">{busy}</p>}
      {error && <p className="qzn-ai-error" role="alert">{error}</p>}
      {result && (
        <div className="qzn-ai-result">
          <small>{(result.language ?? '').toUpperCase()} · {formatDuration(Number(result.duration) || 0)}</small>
          <p>{result.text}</p>
          <Button size="sm" variant="secondary" onClick={() => void copy()}>{t('ai.whisper.copy', 'Copier')}</Button>
        </div>
      )}
    </div>
  );
}
