// The upload wizard's encoding queue. There is no transcoding service behind
// it: each tick moves the jobs one step along a made-up pipeline (transcode
// every chosen profile, make thumbnails, publish), with a small chance that
// a transcoding fails, so the screens can be shown end to end.
import { localId } from '../recorder/logic';

export type JobStatus = 'queued' | 'transcoding' | 'thumb_gen' | 'publishing' | 'done' | 'failed';
export type ProfileStatus = 'pending' | 'encoding' | 'done' | 'failed';

export const ENCODING_PROFILES = [
  { id: '1080p60', kbps: 6000 },
  { id: '720p60', kbps: 3500 },
  { id: '480p', kbps: 1500 },
  { id: '240p', kbps: 500 },
] as const;
export type EncodingProfileId = (typeof ENCODING_PROFILES)[number]['id'];

export const CATEGORIES = [
  { id: 'gaming', label: 'Gaming', emoji: '🎮' },
  { id: 'music', label: 'Musique', emoji: '🎵' },
  { id: 'tutorial', label: 'Tutoriel', emoji: '📚' },
  { id: 'vlog', label: 'Vlog', emoji: '🎙' },
  { id: 'esports', label: 'eSports', emoji: '🏆' },
  { id: 'showcase', label: 'Showcase', emoji: '✨' },
  { id: 'community', label: 'Commu', emoji: '👥' },
] as const;
export type Category = (typeof CATEGORIES)[number]['id'];

export const VISIBILITIES = [
  { id: 'public', label: 'Public', emoji: '🌍' },
  { id: 'unlisted', label: 'Non listé', emoji: '🔗' },
  { id: 'private', label: 'Privé', emoji: '🔒' },
] as const;
export type Visibility = (typeof VISIBILITIES)[number]['id'];

/** The files the wizard pretends to pick. */
export const SAMPLE_FILES = [
  { name: 'ranked-clutch-1v4.mp4', sizeBytes: 412_000_000, durationSec: 754 },
  { name: 'speedrun-any-pct.mkv', sizeBytes: 1_830_000_000, durationSec: 2_689 },
  { name: 'tuto-reglages-fps.mp4', sizeBytes: 268_000_000, durationSec: 512 },
  { name: 'soiree-commu-highlights.mov', sizeBytes: 955_000_000, durationSec: 1_402 },
] as const;
export interface SourceFile { name: string; sizeBytes: number; durationSec: number }

export const TITLE_MIN = 5;
export const TITLE_MAX = 120;
export const DESCRIPTION_MAX = 5000;
export const MAX_JOBS = 30;
export const TICK_MS = 800;
export const FAIL_CHANCE = 0.012;
export const FAIL_REASON = 'ffmpeg-mock : erreur codec h264_main_high — fichier source corrompu ?';
export const CANCEL_REASON = 'Annulé manuellement';

export interface EncodingProfile { profile: EncodingProfileId; status: ProfileStatus; progressPct: number }
export interface Metadata { title: string; description: string; category: Category; visibility: Visibility }
export interface UploadJob {
  id: string;
  channelId: string;
  sourceFile: SourceFile;
  metadata: Metadata;
  status: JobStatus;
  progressPct: number;
  currentStep: string;
  encodingProfiles: EncodingProfile[];
  thumbnailUrls: string[];
  finalVideoId: string | null;
  errorReason: string | null;
  startedAt: number;
  finishedAt: number | null;
}

export const isActive = (j: UploadJob) => j.status !== 'done' && j.status !== 'failed';

/** Checks the wizard's metadata; answers the first fault, or null. */
export function metadataFault(m: Metadata, profiles: readonly string[]): 'title' | 'description' | 'profiles' | null {
  const n = Array.from(m.title.trim()).length;
  if (n < TITLE_MIN || n > TITLE_MAX) return 'title';
  if (Array.from(m.description).length > DESCRIPTION_MAX) return 'description';
  if (profiles.length === 0) return 'profiles';
  return null;
}

export function newJob(channelId: string, sourceFile: SourceFile, metadata: Metadata, profiles: readonly EncodingProfileId[], now = Date.now()): UploadJob {
  const job: UploadJob = {
    id: localId('up', 4, now),
    channelId,
    sourceFile: { ...sourceFile },
    metadata: { ...metadata, title: metadata.title.trim() },
    status: 'queued',
    progressPct: 0,
    currentStep: '',
    encodingProfiles: ENCODING_PROFILES.filter((p) => profiles.includes(p.id)).map((p) => ({ profile: p.id, status: 'pending', progressPct: 0 })),
    thumbnailUrls: [],
    finalVideoId: null,
    errorReason: null,
    startedAt: now,
    finishedAt: null,
  };
  return withProgress(job);
}

/** Mean progress of the profiles, scaled to the transcoding share (80%). */
const transcodingPct = (j: UploadJob) =>
  (j.encodingProfiles.length === 0 ? 0 : (j.encodingProfiles.reduce((s, p) => s + p.progressPct, 0) / j.encodingProfiles.length) * 0.8);

export function overallPct(j: UploadJob): number {
  switch (j.status) {
    case 'queued':
      return 2;
    case 'transcoding':
      // Never below the queued 2%: a starting job does not go backwards.
      return Math.min(99, Math.max(2, Math.round(transcodingPct(j))));
    case 'thumb_gen':
      return 90;
    case 'publishing':
      return 95;
    case 'done':
      return 100;
    case 'failed':
      return Math.min(95, Math.round(transcodingPct(j)));
  }
}

/** The step being run, as the texts' key and its values. */
export type Step = { key: 'queued' | 'transcodingAny' | 'thumbs' | 'publishing' | 'done' | 'failed' } | { key: 'transcoding'; profile: string; pct: number };

export function stepOf(j: UploadJob): Step {
  switch (j.status) {
    case 'queued':
      return { key: 'queued' };
    case 'transcoding': {
      const p = j.encodingProfiles.find((x) => x.status === 'encoding');
      return p ? { key: 'transcoding', profile: p.profile, pct: p.progressPct } : { key: 'transcodingAny' };
    }
    case 'thumb_gen':
      return { key: 'thumbs' };
    case 'publishing':
      return { key: 'publishing' };
    case 'done':
      return { key: 'done' };
    case 'failed':
      return { key: 'failed' };
  }
}

/** The steps' French texts (the transcoding one takes the profile and its progress). */
export const STEP_FR: Record<Step['key'], string> = {
  queued: "En file d'attente",
  transcodingAny: 'Transcoding…',
  transcoding: 'Transcoding {{profile}} · {{pct}}%',
  thumbs: 'Génération vignettes',
  publishing: 'Publication CDN',
  done: 'Terminé',
  failed: 'Échec',
};

/** The step in French, as the job keeps it. */
export function stepTextFr(s: Step): string {
  return s.key === 'transcoding' ? STEP_FR.transcoding.replace('{{profile}}', s.profile).replace('{{pct}}', String(s.pct)) : STEP_FR[s.key];
}

/** A made-up still: a coloured card with the title's initial, drawn locally
 *  (the page loads no outside picture). */
export function sampleThumbnail(title: string, n: number): string {
  const hue = (Array.from(title).reduce((h, ch) => h + (ch.codePointAt(0) ?? 0), 0) * 37 + n * 97) % 360;
  const letter = (Array.from(title.trim())[0] ?? '?').replace(/[<>&"']/g, '?');
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180"><rect width="320" height="180" fill="hsl(${hue},60%,35%)"/><text x="160" y="112" font-size="72" text-anchor="middle" fill="#fff" font-family="sans-serif">${letter}</text></svg>`;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

const withProgress = (j: UploadJob): UploadJob => ({ ...j, progressPct: overallPct(j), currentStep: stepTextFr(stepOf(j)) });

/** Moves one job one tick along; `rand` gives numbers in [0, 1). */
export function tickJob(j: UploadJob, rand: () => number = Math.random, now = Date.now()): UploadJob {
  if (!isActive(j)) return j;
  if (j.status === 'queued') {
    const profiles = j.encodingProfiles.map((p, i) => (i === 0 ? { ...p, status: 'encoding' as const } : p));
    return withProgress({ ...j, status: 'transcoding', encodingProfiles: profiles });
  }
  if (j.status === 'transcoding') {
    if (rand() < FAIL_CHANCE) {
      const profiles = j.encodingProfiles.map((p) => (p.status === 'encoding' ? { ...p, status: 'failed' as const } : p));
      return withProgress({ ...j, status: 'failed', encodingProfiles: profiles, errorReason: FAIL_REASON, finishedAt: now });
    }
    let profiles = j.encodingProfiles.map((p) => {
      if (p.status !== 'encoding') return p;
      const pct = Math.min(100, p.progressPct + 12 + Math.round(rand() * 10));
      return { ...p, progressPct: pct, status: pct >= 100 ? ('done' as const) : ('encoding' as const) };
    });
    if (!profiles.some((p) => p.status === 'encoding')) {
      const next = profiles.findIndex((p) => p.status === 'pending');
      if (next >= 0) profiles = profiles.map((p, i) => (i === next ? { ...p, status: 'encoding' as const } : p));
    }
    const allDone = profiles.every((p) => p.status === 'done');
    return withProgress({ ...j, status: allDone ? 'thumb_gen' : 'transcoding', encodingProfiles: profiles });
  }
  if (j.status === 'thumb_gen') {
    const thumbs = [1, 2, 3].map((n) => sampleThumbnail(j.metadata.title, n));
    return withProgress({ ...j, status: 'publishing', thumbnailUrls: thumbs });
  }
  return withProgress({ ...j, status: 'done', finalVideoId: localId('vid', 4, now), finishedAt: now });
}

/** A failed job queued again from the start. */
export const retryJob = (j: UploadJob): UploadJob =>
  (j.status !== 'failed'
    ? j
    : withProgress({ ...j, status: 'queued', errorReason: null, finishedAt: null, finalVideoId: null, thumbnailUrls: [], encodingProfiles: j.encodingProfiles.map((p) => ({ ...p, status: 'pending', progressPct: 0 })) }));

/** An active job stopped by its user. */
export const cancelJob = (j: UploadJob, now = Date.now()): UploadJob =>
  (!isActive(j) ? j : withProgress({ ...j, status: 'failed', errorReason: CANCEL_REASON, finishedAt: now, encodingProfiles: j.encodingProfiles.map((p) => (p.status === 'encoding' ? { ...p, status: 'failed' } : p)) }));

/** The queue's summary: active, queued, published and failed jobs, and the
 *  mean progress of the active ones. */
export function summary(jobs: UploadJob[]) {
  const running = jobs.filter((j) => isActive(j) && j.status !== 'queued');
  return {
    running: running.length,
    queued: jobs.filter((j) => j.status === 'queued').length,
    done: jobs.filter((j) => j.status === 'done').length,
    failed: jobs.filter((j) => j.status === 'failed').length,
    pct: running.length === 0 ? 0 : Math.round(running.reduce((s, j) => s + j.progressPct, 0) / running.length),
  };
}
