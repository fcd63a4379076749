// A video job between its submission and its end: polled every 5 s while the
// service says it is queued or processing. "Nouveau", or leaving the screen,
// cancels it; an answer that arrives after that changes nothing.
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import type { VideoJobStatus } from '../api';

export type VideoStatus = 'idle' | 'queued' | 'processing' | 'completed' | 'failed';
export interface VideoJob { jobId: string | null; provider: string; status: VideoStatus; url: string | null; error: string | null }

export const POLL_MS = 5000;
export const IDLE_JOB = (provider: string): VideoJob => ({ jobId: null, provider, status: 'idle', url: null, error: null });
export const STATUS_LABELS: Record<VideoStatus, string> = { idle: 'En attente', queued: 'En file', processing: 'En cours…', completed: 'Terminé ✓', failed: 'Échec' };

const STATUSES: VideoStatus[] = ['queued', 'processing', 'completed', 'failed'];
/** A service status the screen knows; other texts (Sora's own) read as in progress. */
const statusOf = (s: unknown): VideoStatus => (STATUSES.includes(s as VideoStatus) ? (s as VideoStatus) : 'processing');

export interface VideoDeps {
  submit(provider: string, model: string, prompt: string, duration: number): Promise<string>;
  poll(provider: string, jobId: string): Promise<VideoJobStatus>;
  onChange(job: VideoJob): void;
  onCompleted?(job: VideoJob): void;
  setTimer?(fn: () => void, ms: number): unknown;
  clearTimer?(t: unknown): void;
}

export function createVideoJobRunner(deps: VideoDeps) {
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  let generation = 0;
  let timer: unknown = null;
  let job: VideoJob = IDLE_JOB('');
  const update = (next: VideoJob) => {
    job = next;
    deps.onChange(job);
  };
  const schedule = (mine: number) => {
    timer = setTimer(async () => {
      timer = null;
      if (mine !== generation || !job.jobId) return;
      try {
        const st = await deps.poll(job.provider, job.jobId);
        if (mine !== generation) return;
        update({ ...job, status: statusOf(st?.status), url: st?.url ?? null, error: st?.error ?? null });
      } catch {
        if (mine !== generation) return;
        update({ ...job, status: 'failed', error: tr('ai.tables.pollError', 'Erreur de polling') });
        return;
      }
      if (job.status === 'queued' || job.status === 'processing') schedule(mine);
      else if (job.status === 'completed') deps.onCompleted?.(job);
    }, POLL_MS);
  };
  return {
    get job() {
      return job;
    },
    running: () => job.status === 'queued' || job.status === 'processing',
    async submit(provider: string, model: string, prompt: string, duration: number) {
      if (job.status === 'queued' || job.status === 'processing') return;
      const mine = ++generation;
      try {
        const jobId = await deps.submit(provider, model, prompt, duration);
        if (mine !== generation) return;
        update({ jobId, provider, status: 'queued', url: null, error: null });
        schedule(mine);
      } catch (e) {
        if (mine !== generation) return;
        update({ jobId: null, provider, status: 'failed', url: null, error: errorText(e) });
      }
    },
    /** "Nouveau", a provider change, or leaving the screen. */
    cancel(provider = job.provider) {
      generation += 1;
      if (timer !== null) clearTimer(timer);
      timer = null;
      update(IDLE_JOB(provider));
    },
  };
}
