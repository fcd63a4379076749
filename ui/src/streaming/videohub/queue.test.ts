import { beforeEach, describe, expect, it } from 'vitest';
import { switchAccount } from '../../shell/stores/accountScope';
import { CANCEL_REASON, cancelJob, type EncodingProfileId, FAIL_REASON, metadataFault, newJob, overallPct, retryJob, SAMPLE_FILES, summary, tickJob, type UploadJob } from './queue';
import { SELF_CHANNEL_ID, useVideoChannelsStore, useVideoUploadsStore } from './stores';

const meta = { title: 'Mon clutch 1v4', description: '', category: 'gaming' as const, visibility: 'public' as const };
const job = (profiles: readonly EncodingProfileId[] = ['1080p60', '720p60', '480p', '240p']) => newJob(SELF_CHANNEL_ID, SAMPLE_FILES[0], meta, [...profiles], 1000);
/** A random source that never fails a job and advances by a fixed step. */
const steady = (r: number) => () => r;

/** Ticks until the job is done or failed; answers every state passed. */
function run(j: UploadJob, rand: () => number, max = 200) {
  const seen = [j];
  while (seen.length < max && (seen.at(-1)!.status !== 'done' && seen.at(-1)!.status !== 'failed')) seen.push(tickJob(seen.at(-1)!, rand, 5000));
  return seen;
}

describe('the simulated encoding queue', () => {
  it('goes through every step in order, one profile at a time, to a new video', () => {
    const states = run(job(), steady(0.5));
    const statuses = states.map((s) => s.status).filter((s, i, a) => a[i - 1] !== s);
    expect(statuses).toEqual(['queued', 'transcoding', 'thumb_gen', 'publishing', 'done']);
    for (const s of states) expect(s.encodingProfiles.filter((p) => p.status === 'encoding').length).toBeLessThanOrEqual(1);
    const done = states.at(-1)!;
    expect(done.progressPct).toBe(100);
    expect(done.finalVideoId).toMatch(/^vid-[0-9a-z]+-[0-9a-z]{4}$/);
    expect(done.thumbnailUrls).toHaveLength(3);
    expect(done.currentStep).toBe('Terminé');
    expect(done.finishedAt).toBe(5000);
  });

  it('never shows more than 99% before the end, and never goes back', () => {
    // The largest step (12 + 10) on every tick.
    const states = run(job(['240p']), steady(0.999));
    let last = 0;
    for (const s of states.slice(0, -1)) {
      expect(s.progressPct).toBeLessThanOrEqual(99);
      expect(s.progressPct).toBeGreaterThanOrEqual(last);
      last = s.progressPct;
    }
  });

  it.each([
    ['queued', 2],
    ['thumb_gen', 90],
    ['publishing', 95],
    ['done', 100],
  ] as const)('reads %s as %d%%', (status, pct) => expect(overallPct({ ...job(), status })).toBe(pct));

  it('shows the profile being transcoded and its progress', () => {
    const first = tickJob(job(), steady(0.5));
    const second = tickJob(first, steady(0.5));
    expect(first.currentStep).toBe('Transcoding 1080p60 · 0%');
    expect(second.currentStep).toBe('Transcoding 1080p60 · 17%');
    expect(second.progressPct).toBe(Math.round((17 / 4) * 0.8));
  });

  it('fails a transcoding job on the rare draw, capped at 95%', () => {
    const started = tickJob(job(), steady(0.5));
    const failed = tickJob(started, steady(0.001));
    expect(failed.status).toBe('failed');
    expect(failed.errorReason).toBe(FAIL_REASON);
    expect(failed.currentStep).toBe('Échec');
    expect(failed.progressPct).toBeLessThanOrEqual(95);
    // Failed and done jobs no longer move.
    expect(tickJob(failed, steady(0.5))).toBe(failed);
  });

  it('retries a failed job from the start, cancels an active one only', () => {
    const failed = tickJob(tickJob(job(), steady(0.5)), steady(0.001));
    const again = retryJob(failed);
    expect([again.status, again.errorReason, again.progressPct]).toEqual(['queued', null, 2]);
    expect(again.encodingProfiles.every((p) => p.status === 'pending' && p.progressPct === 0)).toBe(true);
    const cancelled = cancelJob(tickJob(job(), steady(0.5)), 9);
    expect([cancelled.status, cancelled.errorReason, cancelled.finishedAt]).toEqual(['failed', CANCEL_REASON, 9]);
    const done = run(job(['240p']), steady(0.5)).at(-1)!;
    expect(cancelJob(done)).toBe(done);
    expect(retryJob(done)).toBe(done);
  });

  it.each([
    ['a title of four characters', { ...meta, title: ' abcd ' }, ['480p'], 'title'],
    ['a title of five characters', { ...meta, title: 'abcde' }, ['480p'], null],
    ['a title of 121 characters', { ...meta, title: 'x'.repeat(121) }, ['480p'], 'title'],
    ['five emoji', { ...meta, title: '🎮🎮🎮🎮🎮' }, ['480p'], null],
    ['a description of 5001 characters', { ...meta, description: 'x'.repeat(5001) }, ['480p'], 'description'],
    ['no profile', meta, [], 'profiles'],
  ] as const)('checks the metadata: %s', (_l, m, profiles, fault) => expect(metadataFault(m, profiles)).toBe(fault));

  it('sums the queue up', () => {
    const a = tickJob(job(), steady(0.5));
    const failed = tickJob(a, steady(0.001));
    expect(summary([a, job(), failed])).toEqual({ running: 1, queued: 1, done: 0, failed: 1, pct: a.progressPct });
  });
});

describe('the upload and channel stores', () => {
  beforeEach(() => {
    localStorage.clear();
    switchAccount('7');
    useVideoUploadsStore.getState().actions.reset();
    useVideoChannelsStore.getState().actions.reset();
  });

  it('keeps the thirty newest jobs: the 31st drops the oldest', () => {
    const { add } = useVideoUploadsStore.getState().actions;
    const ids: string[] = [];
    for (let i = 0; i < 31; i++) {
      const j = { ...job(), id: `up-${i}` };
      ids.push(j.id);
      add(j);
    }
    const kept = useVideoUploadsStore.getState().jobs.map((j) => j.id);
    expect(kept).toHaveLength(30);
    expect(kept[0]).toBe('up-30');
    expect(kept).not.toContain('up-0');
  });

  it('reports the jobs that finish in a tick once, and removes only finished ones', () => {
    const { add, tick, remove } = useVideoUploadsStore.getState().actions;
    add({ ...job(['240p']), id: 'up-a' });
    let done: UploadJob[] = [];
    for (let i = 0; i < 30; i++) done = [...done, ...tick(steady(0.5)).done];
    expect(done.map((j) => j.id)).toEqual(['up-a']);
    add({ ...job(), id: 'up-b' });
    remove('up-b');
    remove('up-a');
    expect(useVideoUploadsStore.getState().jobs.map((j) => j.id)).toEqual(['up-b']);
  });

  it('adds a finished video to the own channel once, making the channel on first use', () => {
    const { addVideo } = useVideoChannelsStore.getState().actions;
    const v = { id: 'vid-1', title: 'T', description: '', category: 'gaming', visibility: 'public', durationSec: 5, thumbnailUrl: null, publishedAt: 1, views: 0 };
    addVideo(SELF_CHANNEL_ID, v, 'Zoé');
    addVideo(SELF_CHANNEL_ID, v, 'Zoé');
    addVideo('ch-unknown', v);
    const { channels } = useVideoChannelsStore.getState();
    expect(channels.map((c) => [c.id, c.title, c.publishedVideos.length])).toEqual([[SELF_CHANNEL_ID, 'Zoé', 1]]);
  });

  it('keeps the jobs under the account, in the kept key', () => {
    useVideoUploadsStore.getState().actions.add({ ...job(), id: 'up-k' });
    expect(Object.keys(localStorage).some((k) => k.startsWith('qu3nzo.video-uploads.v1') && k.includes('7'))).toBe(true);
  });
});
