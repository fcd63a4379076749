import { afterEach, describe, expect, it, vi } from 'vitest';
import { WebcamBackgroundRemover, removerBadge } from './index';

afterEach(() => vi.useRealTimers());

describe('webcam background remover states', () => {
  it('a segmenter that fails to load leaves the remover in error, never running', async () => {
    const video = document.createElement('video');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const r = new WebcamBackgroundRemover(video, { mode: 'blur', blur: 8 }, () => Promise.reject(new Error('WebGL indisponible')));
    expect(r.status).toBe('loading');
    expect(removerBadge(r)).toBe('Détourage…');
    await vi.waitFor(() => expect(r.status).toBe('error'));
    expect(r.errorMessage).toBe('WebGL indisponible');
    expect(r.ready).toBe(false);
    expect(removerBadge(r)).toBe('Détourage indisponible');
    expect(warn.mock.calls[0][0]).toBe('[WebcamBackground] échec init segmentation:');
    warn.mockRestore();
  });

  it('skips frames while the video has no data, and a disposed remover stops', async () => {
    vi.useFakeTimers();
    const video = document.createElement('video');
    const segmentPeople = vi.fn();
    const r = new WebcamBackgroundRemover(video, { mode: 'black' }, async () => ({ segmentPeople }) as never);
    await vi.advanceTimersByTimeAsync(500);
    expect(segmentPeople).not.toHaveBeenCalled();
    expect(r.status).toBe('loading');
    r.dispose();
    await vi.advanceTimersByTimeAsync(500);
    expect(segmentPeople).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('shows no badge once it draws', () => {
    expect(removerBadge({ ready: true, status: 'active' })).toBeNull();
  });
});
