// "Mes enregistrements": the lives recorded in this session that are not on
// the media server yet, then the server's private library with its
// retention, visibility, publication as a VOD and deletion.
import { CloudUpload, Globe, Lock, Play, RefreshCw, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { serverRecordings, type ServerRecording, videos } from '../api';
import { type Recording, uploadRecording, useRecordingsStore } from '../broadcast/recordings';
import { formatSize } from '../recorder/logic';
import { durationSec, expiry, formatClock, type PublishedVideo } from './logic';

const STATUS_ICON: Record<Recording['status'], string> = { local: '💾', uploading: '⏫', uploaded: '✅', failed: '⚠️' };

/** Publishes a recording as a VOD of the user's channel, making it public
 *  first when it is not (other viewers could not play it otherwise). */
export async function publishRecording(rec: ServerRecording, userId: string) {
  if (rec.visibility !== 'public') await serverRecordings.setVisibility(rec.id, userId, 'public');
  return videos.publishFromRecord({
    title: rec.title,
    video_url: serverRecordings.fileUrl(rec.id, userId),
    description: rec.description ?? null,
    duration_sec: durationSec(rec.durationMs),
    thumbnail_url: null,
    category: rec.game ?? null,
  });
}

function LocalRow({ rec, userId, pseudo }: { rec: Recording; userId: string; pseudo: string }) {
  const { t } = useTranslation();
  const remove = useRecordingsStore((s) => s.actions.remove);
  const tail =
    rec.status === 'uploading'
      ? t('streaming.videohub.recordings.sending', ' · envoi {{pct}}%', { pct: rec.uploadedPct })
      : rec.status === 'failed'
        ? t('streaming.videohub.recordings.failedLocal', ' · échec : {{reason}}', { reason: rec.errorReason ?? '' })
        : t('streaming.videohub.recordings.local', ' · en local');
  return (
    <li data-testid="vh-local-recording" data-status={rec.status}>
      <span aria-hidden>{STATUS_ICON[rec.status]}</span>
      <span className="qzn-hub-grow">
        <UserText as="strong">{rec.title || rec.game}</UserText>{' '}
        <small className="qzn-hub-muted">
          {[rec.game, formatSize(rec.sizeBytes), formatClock(rec.durationMs / 1000)].filter(Boolean).join(' · ')}
          {tail}
        </small>
      </span>
      {rec.status === 'failed' && rec.blob && (
        <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} onClick={() => void uploadRecording(rec.id, userId, pseudo)}>
          {t('streaming.videohub.recordings.retry', 'Réessayer')}
        </Button>
      )}
      {rec.status !== 'uploading' && (
        <Button size="sm" variant="ghost" aria-label={t('streaming.videohub.recordings.removeLocal', 'Retirer de la liste')} onClick={() => remove(rec.id)}>
          <X size={14} />
        </Button>
      )}
    </li>
  );
}

function ExpiryBadge({ at }: { at: number | null }) {
  const { t } = useTranslation();
  const e = expiry(at);
  if (!e) return null;
  const text =
    e.days <= 0
      ? t('streaming.videohub.recordings.expiresToday', 'expire aujourd’hui')
      : e.days === 1
        ? t('streaming.videohub.recordings.expiresTomorrow', 'expire demain')
        : t('streaming.videohub.recordings.expiresIn', 'expire dans {{n}} j', { n: e.days });
  return (
    <span className={`qzn-vh-expiry${e.urgent ? ' urgent' : ''}`} data-testid="vh-expiry" data-urgent={e.urgent ? 'true' : 'false'}>
      {text}
    </span>
  );
}

export function RecordingsTab({ recordings, published, onChanged, onPlay }: { recordings: ServerRecording[]; published: PublishedVideo[]; onChanged: () => Promise<void>; onPlay: (key: string) => void }) {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const local = useRecordingsStore((s) => s.recordings).filter((r) => r.status !== 'uploaded');
  const [busy, setBusy] = useState<string | null>(null);
  const [publishedNow, setPublishedNow] = useState<Set<string>>(new Set());
  const userId = user?.id ?? '';
  const pseudo = user?.nickname || user?.displayName || '';

  // A recording already published keeps its playback address as the VOD's.
  const isPublished = (r: ServerRecording) => publishedNow.has(r.id) || published.some((v) => v.videoUrl === serverRecordings.fileUrl(r.id, userId));

  async function act(rec: ServerRecording, failTitle: string, run: () => Promise<void>) {
    if (!userId) {
      showToast({ variant: 'danger', title: failTitle, description: t('streaming.videohub.recordings.noSession', 'Session expirée, reconnecte-toi.'), userError: true });
      return;
    }
    setBusy(rec.id);
    try {
      await run();
    } catch (e) {
      showToast({ variant: 'danger', title: failTitle, description: errorText(e) || String(e) });
    } finally {
      setBusy(null);
      await onChanged();
    }
  }

  const renew = (rec: ServerRecording) =>
    act(rec, t('streaming.videohub.recordings.renewFailed', 'Renouvellement échoué'), async () => {
      await serverRecordings.renew(rec.id, userId);
      showToast({ variant: 'success', title: t('streaming.videohub.recordings.renewed', 'Rétention renouvelée'), description: t('streaming.videohub.recordings.renewedHint', '{{title}} — conservée un mois de plus.', { title: rec.title }) });
    });
  const toggle = (rec: ServerRecording) =>
    act(rec, t('streaming.videohub.recordings.visibilityFailed', 'Changement de visibilité échoué'), async () => {
      const next = rec.visibility === 'public' ? 'private' : 'public';
      await serverRecordings.setVisibility(rec.id, userId, next);
      showToast({ variant: 'success', title: next === 'public' ? t('streaming.videohub.recordings.madePublic', 'Passé en public') : t('streaming.videohub.recordings.madePrivate', 'Repassé en privé') });
    });
  const publish = (rec: ServerRecording) =>
    act(rec, t('streaming.videohub.recordings.publishFailed', 'Publication échouée'), async () => {
      await publishRecording(rec, userId);
      setPublishedNow((s) => new Set(s).add(rec.id));
      showToast({ variant: 'success', title: t('streaming.videohub.recordings.publishedToast', 'Publié en VOD'), description: rec.title });
    });
  const remove = async (rec: ServerRecording) => {
    if (!(await askConfirmation(t('streaming.videohub.recordings.confirmDelete', 'Supprimer « {{title}} » du serveur ? Il ne pourra pas être récupéré.', { title: rec.title })))) return;
    await act(rec, t('streaming.videohub.recordings.deleteFailed', 'Suppression échouée'), async () => {
      await serverRecordings.remove(rec.id, userId);
      showToast({ variant: 'success', title: t('streaming.videohub.recordings.deleted', 'Enregistrement supprimé'), description: rec.title });
    });
  };

  return (
    <section className="qzn-hub-panel" data-testid="vh-recordings">
      <h3>{t('streaming.videohub.recordings.title', 'Mes enregistrements · privé')}</h3>
      {local.length === 0 && recordings.length === 0 ? (
        <EmptyState title={t('streaming.videohub.recordings.emptyTitle', 'Aucun enregistrement')} description={t('streaming.videohub.recordings.emptyHint', 'Lance un direct depuis le Studio : à l\'arrêt, il sera enregistré ici, en privé.')} />
      ) : (
        <ul className="qzn-hub-list">
          {local.map((r) => (
            <LocalRow key={r.id} rec={r} userId={userId} pseudo={pseudo} />
          ))}
          {recordings.map((r) => {
            const done = isPublished(r);
            return (
              <li key={r.id} data-testid="vh-recording" data-id={r.id} data-visibility={r.visibility} aria-busy={busy === r.id}>
                <Button size="sm" variant="ghost" aria-label={t('streaming.videohub.recordings.play', 'Lire')} onClick={() => onPlay(`live:${r.id}`)}>
                  <Play size={14} />
                </Button>
                <span className="qzn-hub-grow">
                  <UserText as="strong">{r.title}</UserText>{' '}
                  <small className="qzn-hub-muted">{[r.game, formatSize(r.sizeBytes), formatClock(r.durationMs / 1000)].filter(Boolean).join(' · ')}</small>
                </span>
                <ExpiryBadge at={r.expiresAtMs} />
                <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} disabled={busy !== null} onClick={() => void renew(r)}>
                  {t('streaming.videohub.recordings.renew', 'Renouveler')}
                </Button>
                <Button size="sm" variant="ghost" leftIcon={r.visibility === 'public' ? <Globe size={14} /> : <Lock size={14} />} disabled={busy !== null} aria-pressed={r.visibility === 'public'} data-testid="vh-visibility" onClick={() => void toggle(r)}>
                  {r.visibility === 'public' ? t('streaming.videohub.recordings.makePublic', 'Public') : t('streaming.videohub.recordings.makePrivate', 'Privé')}
                </Button>
                <Button size="sm" variant={done ? 'ghost' : 'primary'} leftIcon={<CloudUpload size={14} />} disabled={busy !== null || done} data-testid="vh-publish" onClick={() => void publish(r)}>
                  {done ? t('streaming.videohub.recordings.published', 'Publié') : t('streaming.videohub.recordings.publish', 'Publier')}
                </Button>
                <Button size="sm" variant="ghost" aria-label={t('streaming.videohub.recordings.delete', 'Supprimer')} disabled={busy !== null} onClick={() => void remove(r)}>
                  <Trash2 size={14} />
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
