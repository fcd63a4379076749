import { describe, expect, it, vi } from 'vitest';
import type { VideoJobStatus } from '../api';
import { createVideoJobRunner, POLL_MS, type VideoJob } from './videoJob';

/** A runner whose timers the test fires by hand. */
function setup(polls: (VideoJobStatus | Error)[]) {
  const timers: { fn: () => void; ms: number; cleared: boolean }[] = [];
  const seen: VideoJob[] = [];
  const completed = vi.fn();
  const poll = vi.fn(async () => {
    const next = polls.shift();
    if (next instanceof Error) throw next;
    return next!;
  });
  const runner = createVideoJobRunner({
    submit: async () => 'job-1',
    poll,
    onChange: (j) => seen.push(j),
    onCompleted: completed,
    setTimer: (fn, ms) => {
      const t = { fn, ms, cleared: false };
      timers.push(t);
      return t;
    },
    clearTimer: (t) => ((t as { cleared: boolean }).cleared = true),
  });
  const fire = async () => {
    const t = timers.shift();
    if (t && !t.cleared) await t.fn();
  };
  return { runner, timers, seen, poll, completed, fire };
}

describe('video job', () => {
  it('polls every 5 s while queued or processing, then stops at completion', async () => {
    const s = setup([{ status: 'queued', url: null, error: null }, { status: 'processing', url: null, error: null }, { status: 'completed', url: 'https://v/1.mp4', error: null }]);
    await s.runner.submit('kling', 'kling-v1', 'un chat', 5);
    expect(s.runner.job).toMatchObject({ jobId: 'job-1', status: 'queued' });
    expect(s.timers[0].ms).toBe(POLL_MS);
    await s.fire();
    await s.fire();
    await s.fire();
    expect(s.runner.job).toMatchObject({ status: 'completed', url: 'https://v/1.mp4' });
    expect(s.poll).toHaveBeenCalledTimes(3);
    expect(s.timers).toHaveLength(0);
    expect(s.completed).toHaveBeenCalledTimes(1);
  });

  it('does not reopen the job when a poll answers after "Nouveau"', async () => {
    let answer: (v: VideoJobStatus) => void = () => undefined;
    const s = setup([]);
    s.poll.mockImplementationOnce(() => new Promise<VideoJobStatus>((r) => (answer = r)));
    await s.runner.submit('openai', 'sora-1.0-hd', 'x', 5);
    const pending = s.fire();
    s.runner.cancel();
    answer({ status: 'completed', url: 'https://v/late.mp4', error: null });
    await pending;
    expect(s.runner.job).toMatchObject({ jobId: null, status: 'idle', url: null });
    expect(s.completed).not.toHaveBeenCalled();
    expect(s.timers).toHaveLength(0);
  });

  it.each([
    ['a failed poll', [new Error('Erreur réseau Kling : timeout')], 'Erreur de polling'],
    ['a job the service reports failed', [{ status: 'failed', url: null, error: 'content policy' }], 'content policy'],
  ])('marks the job failed after %s', async (_name, polls, error) => {
    const s = setup(polls as (VideoJobStatus | Error)[]);
    await s.runner.submit('kling', 'kling-v1', 'x', 5);
    await s.fire();
    expect(s.runner.job).toMatchObject({ status: 'failed', error });
    expect(s.timers).toHaveLength(0);
  });

  it('keeps a service status it does not know as in progress (Sora passes its own)', async () => {
    const s = setup([{ status: 'in_progress', url: null, error: null }]);
    await s.runner.submit('openai', 'sora-1.0-hd', 'x', 5);
    await s.fire();
    expect(s.runner.job.status).toBe('processing');
    expect(s.timers).toHaveLength(1);
  });

  it('shows a refused submission as failed with its text, and ignores a second one while running', async () => {
    const s = setup([]);
    const submit = vi.fn(async () => {
      throw new Error('Solde de gems insuffisant (5 dispo, 10 requis)');
    });
    const r = createVideoJobRunner({ submit, poll: s.poll, onChange: () => undefined, setTimer: () => 0, clearTimer: () => undefined });
    await r.submit('kling', 'm', 'x', 5);
    expect(r.job).toMatchObject({ status: 'failed', error: 'Solde de gems insuffisant (5 dispo, 10 requis)' });
    await s.runner.submit('kling', 'm', 'x', 5);
    await s.runner.submit('kling', 'm', 'y', 5);
    expect(s.seen).toHaveLength(1);
  });
});
