// The "Voice DM" screen: record a voice memo, have it transcribed, then play,
// copy, transcribe again or translate it.
import { useEffect, useRef, useState } from 'react';
import { Copy, Languages, Mic, Play, RotateCcw, Square, Trash2, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../shell/kit';
import { storedLanguage } from '../../shell/i18n';
import { showToast } from '../../shell/toasts';
import { voiceMemoApi } from '../api';
import { clipTime, memoExtension } from '../dm/logic';
import { startRecording, type RecorderHandle } from '../dm/recorder';
import { MEMO_LANGUAGES, MEMO_LIMIT, PROVIDERS, useVoiceDmStore, type MemoProvider, type VoiceCapture } from '../stores/voiceDm';
import '../dm/dm.css';
import { formatDateTime } from '../../shell/i18n/time';

const METER_BARS = 24;
const hasRecorder = () => typeof MediaRecorder !== 'undefined';

function Capture({ capture }: { capture: VoiceCapture }) {
  const a = useVoiceDmStore((s) => s.actions);
  const [translation, setTranslation] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const { t } = useTranslation();
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(capture.transcript ?? '');
      showToast({ variant: 'success', title: t('voiceDmScreen.copied', 'Copié'), durationMs: 1800 });
    } catch {
      showToast({ variant: 'danger', title: t('voiceDmScreen.copyFailed', 'Copie impossible') });
    }
  };
  const again = async () => {
    if (!capture.tempPath) {
      showToast({ variant: 'warning', title: t('voiceDmScreen.sourceLost', 'Audio source perdu'), description: t('voiceDmScreen.sourceLostHint', 'Le fichier temporaire n’est plus disponible — réenregistre.') });
      return;
    }
    await a.retranscribe(capture.id).catch(() => undefined);
  };
  const translate = async () => {
    if (!capture.transcript) return;
    setBusy(true);
    try {
      const r = await voiceMemoApi.translate(capture.transcript, capture.language ?? 'auto', storedLanguage());
      setTranslation(r.translated_text);
    } catch (e) {
      showToast({ variant: 'danger', title: t('voiceDmScreen.translateFailed', 'Traduction impossible'), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className="qzn-memo" data-testid="voice-memo" data-status={capture.status}>
      <header>
        <strong>{formatDateTime(capture.createdAt, { dateStyle: 'short', timeStyle: 'medium' })}</strong>
        <small className="qzn-muted">
          {clipTime(capture.durationMs)} · {capture.provider} · {capture.model}
          {capture.recipient ? ` · ${t('voiceDmScreen.forRecipient', 'pour {{name}}', { name: capture.recipient })}` : ''}
          {!capture.blobUrl ? ` · ${t('voiceDmScreen.expired', 'audio expiré (relance la session)')}` : ''}
        </small>
      </header>
      {capture.status === 'processing' && <Spinner label={t('voiceDmScreen.transcribing', 'Transcription…')} />}
      {capture.status === 'ready' && <p>{capture.transcript || '…'}</p>}
      {capture.status === 'failed' && <p className="qzn-danger" role="alert">{capture.error}</p>}
      {translation !== null && <p className="qzn-muted">{translation}</p>}
      <div className="qzn-memo-actions">
        {capture.blobUrl && <Button size="sm" variant="ghost" leftIcon={<Play size={14} />} onClick={() => void new Audio(capture.blobUrl!).play().catch(() => undefined)}>{t('voiceDmScreen.listen', 'Écouter')}</Button>}
        {capture.status === 'ready' && <Button size="sm" variant="ghost" leftIcon={<Copy size={14} />} onClick={copy}>{t('voiceDmScreen.copy', 'Copier')}</Button>}
        {(capture.status === 'failed' || (capture.status === 'ready' && capture.tempPath)) && <Button size="sm" variant="ghost" leftIcon={<RotateCcw size={14} />} onClick={again}>{t('voiceDmScreen.retranscribe', 'Retranscrire')}</Button>}
        {capture.status === 'ready' && capture.transcript && <Button size="sm" variant="ghost" leftIcon={<Languages size={14} />} loading={busy} onClick={translate}>{t('voiceDmScreen.translate', 'Traduire')}</Button>}
        <Button size="sm" variant="ghost" leftIcon={<Trash2 size={14} />} onClick={() => a.remove(capture.id)}>{t('voiceDmScreen.delete', 'Supprimer')}</Button>
      </div>
    </li>
  );
}

export function VoiceDM() {
  const { captures, provider, model, language, recipient, actions } = useVoiceDmStore();
  const [recording, setRecording] = useState<RecorderHandle | null>(null);
  const [levels, setLevels] = useState<number[]>(() => new Array(METER_BARS).fill(0));
  const [elapsed, setElapsed] = useState(0);
  const { t } = useTranslation();
  const handle = useRef<RecorderHandle | null>(null);
  useEffect(() => () => handle.current?.cancel(), []);

  const start = async () => {
    try {
      const h = await startRecording({
        maxMs: 10 * 60_000,
        onTick: (ms, level) => {
          setElapsed(ms);
          setLevels((l) => [...l.slice(1), level]);
        },
      });
      handle.current = h;
      setRecording(h);
    } catch (e) {
      showToast({ variant: 'danger', title: t('voiceDmScreen.micFailed', 'Micro KO'), description: errorText(e), userError: true });
    }
  };
  const stop = async (keep: boolean) => {
    const h = handle.current;
    handle.current = null;
    setRecording(null);
    setLevels(new Array(METER_BARS).fill(0));
    if (!h) return;
    if (!keep) return h.cancel();
    const clip = await h.stop();
    if (clip) await actions.addRecording(clip.blob, memoExtension(clip.mime), clip.durationMs);
  };

  return (
    <section className="qzn-voicedm" data-testid="voice-dm">
      <header className="qzn-voicedm-head">
        <div>
          <h2>{t('voiceDmScreen.title', 'Voice DM')}</h2>
          <small className="qzn-muted">{t('voiceDmScreen.subtitle', 'Mémo vocal · transcription Whisper · prêt à envoyer')}</small>
        </div>
        <span className="qzn-chip">{t('voiceDmScreen.memoCount', '{{used}}/{{limit}} mémos', { used: captures.length, limit: MEMO_LIMIT })}</span>
      </header>
      <div className="qzn-voicedm-settings">
        <label>{t('voiceDmScreen.provider', 'Fournisseur')}
          <select className="qzn-input" value={provider} onChange={(e) => actions.setProvider(e.target.value as MemoProvider)}>
            {PROVIDERS.map((p) => <option key={p} value={p}>{p}</option>)}
          </select>
        </label>
        <label>{t('voiceDmScreen.model', 'Modèle')}
          <input className="qzn-input" value={model} onChange={(e) => actions.setModel(e.target.value)} />
        </label>
        <label>{t('voiceDmScreen.language', 'Langue')}
          <select className="qzn-input" value={language} onChange={(e) => actions.setLanguage(e.target.value)}>
            {MEMO_LANGUAGES.map((l) => <option key={l} value={l}>{l}</option>)}
          </select>
        </label>
        <label>{t('voiceDmScreen.recipient', 'Destinataire')}
          <input className="qzn-input" value={recipient} onChange={(e) => actions.setRecipient(e.target.value)} placeholder={t('voiceDmScreen.recipientHint', 'Pseudo (facultatif)')} />
        </label>
      </div>
      {!hasRecorder() ? (
        <p className="qzn-danger">{t('voiceDmScreen.noRecorder', 'MediaRecorder non disponible dans cet environnement.')}</p>
      ) : recording ? (
        <div className="qzn-voicedm-rec">
          <span className="qzn-meter" aria-hidden>{levels.map((l, i) => <i key={i} style={{ height: `${Math.max(4, l * 100)}%` }} />)}</span>
          <small>{clipTime(elapsed)}</small>
          <Button leftIcon={<Square size={14} />} onClick={() => stop(true)}>{t('voiceDmScreen.stop', 'Stop & transcrire')}</Button>
          <Button variant="ghost" leftIcon={<X size={14} />} onClick={() => stop(false)}>{t('voiceDmScreen.cancel', 'Annuler')}</Button>
        </div>
      ) : (
        <Button leftIcon={<Mic size={14} />} onClick={start} data-testid="voice-dm-record">{t('voiceDmScreen.record', 'Enregistrer')}</Button>
      )}
      {captures.length === 0 ? (
        <EmptyState title={t('voiceDmScreen.empty', 'Aucun mémo pour l’instant')} description={t('voiceDmScreen.emptyHint', 'Appuie sur « Enregistrer » pour créer ton premier vocal transcrit.')} />
      ) : (
        <ul className="qzn-memos">{captures.map((c) => <Capture key={c.id} capture={c} />)}</ul>
      )}
    </section>
  );
}

export default VoiceDM;
