// "Upload" (a three-step wizard over sample files) and "Files d'attente"
// (the simulated encoding queue), plus the ticker that moves the queue on
// while the hub is open.
import { Dice5 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState, Input, TextArea, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { formatSize } from '../recorder/logic';
import { formatClock } from './logic';
import {
  CATEGORIES, type Category, DESCRIPTION_MAX, ENCODING_PROFILES, type EncodingProfileId, isActive, type Metadata, metadataFault, newJob, SAMPLE_FILES, type SourceFile, STEP_FR, stepOf, summary, TICK_MS,
  TITLE_MAX, type UploadJob, VISIBILITIES, type Visibility,
} from './queue';
import { SELF_CHANNEL_ID, useVideoChannelsStore, useVideoUploadsStore } from './stores';

/** Ticks the queue every 800 ms while a job is neither done nor failed. */
export function useUploadTicker() {
  const { t } = useTranslation();
  const active = useVideoUploadsStore((s) => s.jobs.some(isActive));
  useEffect(() => {
    if (!active) return undefined;
    const timer = window.setInterval(() => {
      const { done, failed } = useVideoUploadsStore.getState().actions.tick();
      const owner = useAuthStore.getState().user;
      for (const j of done) {
        if (!j.finalVideoId) continue;
        useVideoChannelsStore.getState().actions.addVideo(
          j.channelId,
          { id: j.finalVideoId, title: j.metadata.title, description: j.metadata.description, category: j.metadata.category, visibility: j.metadata.visibility, durationSec: j.sourceFile.durationSec, thumbnailUrl: j.thumbnailUrls[0] ?? null, publishedAt: j.finishedAt ?? Date.now(), views: 0 },
          owner?.nickname || owner?.displayName || '',
        );
        showToast({ variant: 'success', title: t('streaming.videohub.queue.publishedToast', 'Vidéo publiée'), description: j.metadata.title });
      }
      for (const j of failed) showToast({ variant: 'danger', title: t('streaming.videohub.queue.failedToast', 'Échec transcoding'), description: j.errorReason ?? '', userError: true });
    }, TICK_MS);
    return () => window.clearInterval(timer);
  }, [active, t]);
}

const STEPS = ['file', 'metadata', 'confirm'] as const;
const WIZARD_STEP_FR = { file: 'Fichier', metadata: 'Métadonnées', confirm: 'Confirmer' } as const;

function Choice({ label, value, options, onChange }: { label: string; value: string; options: { id: string; text: string }[]; onChange: (id: string) => void }) {
  return (
    <label className="qzn-vh-field">
      <span>{label}</span>
      <select className="qzn-input" value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function UploadWizard({ onQueued }: { onQueued: () => void }) {
  const { t } = useTranslation();
  const add = useVideoUploadsStore((s) => s.actions.add);
  const [step, setStep] = useState<(typeof STEPS)[number]>('file');
  const [file, setFile] = useState<SourceFile | null>(null);
  const [meta, setMeta] = useState<Metadata>({ title: '', description: '', category: 'gaming', visibility: 'public' });
  const [profiles, setProfiles] = useState<EncodingProfileId[]>(ENCODING_PROFILES.map((p) => p.id));
  const fault = metadataFault(meta, profiles);
  const pick = () => setFile({ ...SAMPLE_FILES[Math.floor(Math.random() * SAMPLE_FILES.length)] });
  const toggleProfile = (id: EncodingProfileId) => setProfiles((ps) => (ps.includes(id) ? ps.filter((p) => p !== id) : [...ps, id]));
  const confirm = () => {
    if (!file || fault) return;
    add(newJob(SELF_CHANNEL_ID, file, meta, profiles));
    showToast({ variant: 'success', title: t('streaming.videohub.upload.started', 'Upload lancé'), description: meta.title.trim() });
    setStep('file');
    setFile(null);
    setMeta({ title: '', description: '', category: 'gaming', visibility: 'public' });
    onQueued();
  };
  return (
    <section className="qzn-hub-panel" data-testid="vh-upload" data-step={step}>
      <ol className="qzn-vh-steps">
        {STEPS.map((s, i) => (
          <li key={s} className={s === step ? 'active' : ''} aria-current={s === step ? 'step' : undefined}>
            {i + 1}. {t(`streaming.videohub.upload.steps.${s}`, WIZARD_STEP_FR[s])}
          </li>
        ))}
      </ol>
      <p className="qzn-hub-muted">{t('streaming.videohub.upload.simulated', 'Simulation : aucun fichier ne quitte ton ordinateur, l’encodage est imité.')}</p>
      {step === 'file' && (
        <>
          <Button variant="secondary" leftIcon={<Dice5 size={16} />} onClick={pick} data-testid="vh-pick">
            {t('streaming.videohub.upload.pick', 'Choisir un fichier')}
          </Button>
          {file && (
            <p data-testid="vh-picked">
              {t('streaming.videohub.upload.picked', 'Fichier choisi')} : <strong>{file.name}</strong> · {formatSize(file.sizeBytes)} · {formatClock(file.durationSec)}
            </p>
          )}
          <div className="qzn-hub-row">
            <Button disabled={!file} onClick={() => setStep('metadata')}>
              {t('streaming.videohub.upload.next', 'Suivant')}
            </Button>
          </div>
        </>
      )}
      {step === 'metadata' && (
        <>
          <Input
            label={t('streaming.videohub.upload.titleLabel', 'Titre · 5-120c · {{n}}', { n: Array.from(meta.title.trim()).length })}
            value={meta.title}
            maxLength={TITLE_MAX}
            onChange={(e) => setMeta({ ...meta, title: e.target.value })}
          />
          <TextArea label={t('streaming.videohub.upload.description', 'Description')} value={meta.description} maxLength={DESCRIPTION_MAX} onChange={(e) => setMeta({ ...meta, description: e.target.value })} />
          <Choice
            label={t('streaming.videohub.upload.category', 'Catégorie')}
            value={meta.category}
            options={CATEGORIES.map((c) => ({ id: c.id, text: `${c.emoji} ${t(`streaming.videohub.categories.${c.id}`, c.label)}` }))}
            onChange={(v) => setMeta({ ...meta, category: v as Category })}
          />
          <Choice
            label={t('streaming.videohub.upload.visibility', 'Visibilité')}
            value={meta.visibility}
            options={VISIBILITIES.map((v) => ({ id: v.id, text: `${v.emoji} ${t(`streaming.videohub.visibilities.${v.id}`, v.label)}` }))}
            onChange={(v) => setMeta({ ...meta, visibility: v as Visibility })}
          />
          <fieldset className="qzn-vh-profiles">
            <legend>{t('streaming.videohub.upload.profiles', 'Profils d’encodage')}</legend>
            {ENCODING_PROFILES.map((p) => (
              <label key={p.id}>
                <input type="checkbox" checked={profiles.includes(p.id)} onChange={() => toggleProfile(p.id)} /> {p.id} · {p.kbps} kbit/s
              </label>
            ))}
          </fieldset>
          {fault && <p className="qzn-hub-muted" role="alert">{fault === 'title' ? t('streaming.videohub.upload.faults.title', 'Le titre doit faire de 5 à 120 caractères.') : fault === 'description' ? t('streaming.videohub.upload.faults.description', 'La description dépasse 5000 caractères.') : t('streaming.videohub.upload.faults.profiles', 'Choisis au moins un profil d’encodage.')}</p>}
          <div className="qzn-hub-row">
            <Button variant="ghost" onClick={() => setStep('file')}>
              {t('streaming.videohub.upload.back', 'Retour')}
            </Button>
            <Button disabled={fault !== null} onClick={() => setStep('confirm')}>
              {t('streaming.videohub.upload.next', 'Suivant')}
            </Button>
          </div>
        </>
      )}
      {step === 'confirm' && file && (
        <>
          <dl>
            <dt>{t('streaming.videohub.upload.steps.file', 'Fichier')}</dt>
            <dd>{file.name}</dd>
            <dt>{t('streaming.videohub.upload.category', 'Catégorie')}</dt>
            <dd>{t(`streaming.videohub.categories.${meta.category}`, CATEGORIES.find((c) => c.id === meta.category)?.label ?? meta.category)}</dd>
            <dt>{t('streaming.videohub.upload.visibility', 'Visibilité')}</dt>
            <dd>{t(`streaming.videohub.visibilities.${meta.visibility}`, VISIBILITIES.find((v) => v.id === meta.visibility)?.label ?? meta.visibility)}</dd>
            <dt>{t('streaming.videohub.upload.profiles', 'Profils d’encodage')}</dt>
            <dd>{ENCODING_PROFILES.filter((p) => profiles.includes(p.id)).map((p) => p.id).join(', ')}</dd>
          </dl>
          <p>
            <UserText as="strong">{meta.title.trim()}</UserText>
          </p>
          <div className="qzn-hub-row">
            <Button variant="ghost" onClick={() => setStep('metadata')}>
              {t('streaming.videohub.upload.back', 'Retour')}
            </Button>
            <Button disabled={fault !== null} onClick={confirm} data-testid="vh-confirm">
              {t('streaming.videohub.upload.confirm', 'Lancer l’upload')}
            </Button>
          </div>
        </>
      )}
    </section>
  );
}

function JobRow({ job }: { job: UploadJob }) {
  const { t } = useTranslation();
  const actions = useVideoUploadsStore((s) => s.actions);
  const step = stepOf(job);
  const stepText = step.key === 'transcoding' ? t('streaming.videohub.queue.steps.transcoding', STEP_FR.transcoding, { profile: step.profile, pct: step.pct }) : t(`streaming.videohub.queue.steps.${step.key}`, STEP_FR[step.key]);
  return (
    <li data-testid="vh-job" data-status={job.status}>
      <span className="qzn-hub-grow qzn-vh-wrap">
        <span>
          <UserText as="strong">{job.metadata.title}</UserText> <small className="qzn-hub-muted">{job.sourceFile.name} · {job.progressPct}%</small>
        </span>
        <span className="qzn-vh-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={job.progressPct}>
          <span style={{ width: `${job.progressPct}%` }} />
        </span>
        <small>
          {stepText}
          {job.errorReason ? ` · ${job.errorReason}` : ''}
        </small>
        <span className="qzn-vh-profile-chips">
          {job.encodingProfiles.map((p) => (
            <span key={p.profile} className={`qzn-vh-chip ${p.status}`}>
              {p.profile} {p.progressPct}%
            </span>
          ))}
        </span>
      </span>
      {job.status === 'failed' && (
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            actions.retry(job.id);
            showToast({ title: t('streaming.videohub.queue.retrying', 'Réessai…'), description: job.metadata.title });
          }}
        >
          {t('streaming.videohub.queue.retry', 'Réessayer')}
        </Button>
      )}
      {isActive(job) && (
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            actions.cancel(job.id);
            showToast({ title: t('streaming.videohub.queue.cancelled', 'Annulé'), description: job.metadata.title });
          }}
        >
          {t('streaming.videohub.queue.cancel', 'Annuler')}
        </Button>
      )}
      {!isActive(job) && (
        <Button size="sm" variant="ghost" onClick={() => actions.remove(job.id)}>
          {t('streaming.videohub.queue.remove', 'Retirer')}
        </Button>
      )}
    </li>
  );
}

export function QueueTab() {
  const { t } = useTranslation();
  const jobs = useVideoUploadsStore((s) => s.jobs);
  const sum = summary(jobs);
  return (
    <section className="qzn-hub-panel" data-testid="vh-queue">
      <div className="qzn-hub-row" data-testid="vh-queue-summary">
        {sum.running === 0 && sum.queued === 0 ? (
          <>
            <span className="qzn-vh-badge">{t('streaming.videohub.queue.idle', 'Aucun job en cours')}</span>
            <span className="qzn-hub-muted">{t('streaming.videohub.queue.idleHint', 'Pipeline mock · ~10s par vidéo · échec aléatoire ~5%')}</span>
          </>
        ) : (
          <>
            {sum.running > 0 && <span className="qzn-vh-badge">{t('streaming.videohub.queue.running', '{{n}} en cours · {{pct}}%', { n: sum.running, pct: sum.pct })}</span>}
            {sum.queued > 0 && <span className="qzn-vh-badge">{t('streaming.videohub.queue.queued', '{{n}} en file', { n: sum.queued })}</span>}
          </>
        )}
        {sum.done > 0 && <span className="qzn-vh-badge public">{t('streaming.videohub.queue.done', '{{count}} publiées', { count: sum.done })}</span>}
        {sum.failed > 0 && <span className="qzn-vh-badge failed">{t('streaming.videohub.queue.failed', '{{count}} échecs', { count: sum.failed })}</span>}
      </div>
      {jobs.length === 0 ? (
        <EmptyState title={t('streaming.videohub.queue.empty', 'Aucun upload pour l’instant.')} />
      ) : (
        <ul className="qzn-hub-list">
          {jobs.map((j) => (
            <JobRow key={j.id} job={j} />
          ))}
        </ul>
      )}
    </section>
  );
}
