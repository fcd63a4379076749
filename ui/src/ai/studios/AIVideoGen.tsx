// Video studio: a job submitted to the chosen service, polled every 5 s
// until it completes or fails; "Nouveau" or leaving the tab drops it.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { aiApi } from '../api';
import { gate, refreshBalance } from '../wallet';
import { useKeyStatus } from './useKey';
import { createVideoJobRunner, IDLE_JOB, STATUS_LABELS, type VideoJob } from './videoJob';

export const VIDEO_PROVIDERS = [
  { id: 'openai', label: 'OpenAI (Sora)', key: 'openai' },
  { id: 'google', label: 'Google (Veo 2)', key: 'gemini' },
  { id: 'kling', label: 'Kling AI', key: 'kling' },
  { id: 'seedance', label: 'Seedance (ByteDance)', key: 'seedance' },
];
export const DURATIONS = [3, 5, 8, 10];

export function AIVideoGen() {
  const { t } = useTranslation();
  const [provider, setProvider] = useState('openai');
  const [models, setModels] = useState<string[]>([]);
  const [model, setModel] = useState('');
  const [duration, setDuration] = useState(5);
  const [prompt, setPrompt] = useState('');
  const [job, setJob] = useState<VideoJob>(IDLE_JOB('openai'));
  const [error, setError] = useState<string | null>(null);
  const def = VIDEO_PROVIDERS.find((p) => p.id === provider) ?? VIDEO_PROVIDERS[0];
  const hasKey = useKeyStatus(def.key, false);
  const runner = useMemo(
    () =>
      createVideoJobRunner({
        submit: async (p, m, text, d) => {
          try {
            return await aiApi.videoSubmit(p, m, text, d);
          } finally {
            void refreshBalance();
          }
        },
        poll: (p, id) => aiApi.videoPoll(p, id),
        onChange: setJob,
        onCompleted: () => showToast({ variant: 'success', title: t('ai.video.done', 'Vidéo générée !') }),
      }),
    [],
  );
  useEffect(() => () => runner.cancel(), [runner]);
  useEffect(() => {
    let alive = true;
    runner.cancel(provider);
    setModel('');
    setModels([]);
    setError(null);
    aiApi
      .listVideoModels(provider)
      .then((l) => {
        if (!alive) return;
        const list = Array.isArray(l) ? l : [];
        setModels(list);
        setModel(list[0] ?? '');
      })
      .catch((e) => alive && setError(errorText(e)));
    return () => {
      alive = false;
    };
  }, [provider]);
  const running = job.status === 'queued' || job.status === 'processing';
  const missingKey = hasKey === false;
  const submit = async () => {
    if (!prompt.trim() || !model || missingKey || running) return;
    const refused = gate(provider);
    if (refused) return setError(refused);
    setError(null);
    await runner.submit(provider, model, prompt.trim(), duration);
  };
  const open = async () => {
    if (!job.url) return;
    await framework.openUrl(job.url);
    showToast({ title: t('ai.video.opened', 'Vidéo ouverte') });
  };
  return (
    <div className="qzn-ai-studio" data-testid="ai-video" data-status={job.status}>
      <div className="qzn-ai-drawer">
        <label>
          {t('ai.studio.provider', 'Fournisseur')}
          <select className="qzn-input" value={provider} disabled={running} onChange={(e) => setProvider(e.target.value)} data-testid="ai-video-provider">
            {VIDEO_PROVIDERS.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
          </select>
        </label>
        <label>
          {t('ai.studio.model', 'Modèle')}
          <select className="qzn-input" value={model} disabled={running} onChange={(e) => setModel(e.target.value)} data-testid="ai-video-model">
            {models.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
        </label>
        <label>
          {t('ai.video.duration', 'Durée')}
          <select className="qzn-input" value={duration} disabled={running} onChange={(e) => setDuration(Number(e.target.value))} data-testid="ai-video-duration">
            {DURATIONS.map((d) => <option key={d} value={d}>{t('ai.video.seconds', '{{n}} s', { n: d })}</option>)}
          </select>
        </label>
      </div>
      {missingKey && <p className="qzn-ai-error" role="alert" data-testid="ai-video-nokey">{t('ai.studio.noKey', 'Aucune clé API pour {{provider}}. Configure-la dans Paramètres > IA.', { provider: def.label })}</p>}
      <textarea className="qzn-input" rows={4} value={prompt} placeholder={t('ai.video.placeholder', 'Décris la vidéo à générer…')} aria-label={t('ai.studio.prompt', 'Prompt')} onChange={(e) => setPrompt(e.target.value)} data-testid="ai-video-prompt" />
      <div className="qzn-ai-bar">
        <Button onClick={() => void submit()} disabled={!prompt.trim() || !model || missingKey || running} loading={running} data-testid="ai-video-submit">{t('ai.video.submit', 'Générer (10 gems)')}</Button>
        <Button variant="ghost" onClick={() => runner.cancel(provider)} data-testid="ai-video-new">{t('ai.video.new', 'Nouveau')}</Button>
      </div>
      {error && <p className="qzn-ai-error" role="alert">{error}</p>}
      <div className="qzn-ai-result" data-testid="ai-video-job">
        <strong data-testid="ai-video-status">{t(`ai.video.status.${job.status}`, STATUS_LABELS[job.status])}</strong>
        {running && <p className="qzn-profile-muted">{t('ai.video.polling', 'Génération en cours — actualisation automatique toutes les 5 s…')}</p>}
        {job.jobId && <small>{t('ai.video.job', 'Job :')} <code>{job.jobId}</code></small>}
        {job.status === 'failed' && job.error && <p className="qzn-ai-error" role="alert" data-testid="ai-video-error">{job.error}</p>}
        {job.status === 'completed' && job.url && <Button size="sm" onClick={() => void open()} data-testid="ai-video-open">{t('ai.video.open', 'Ouvrir la vidéo')}</Button>}
      </div>
    </div>
  );
}
