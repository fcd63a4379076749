import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A small stand-in of the page's audio graph: oscillators feed destinations
// whose streams carry one audio track; analysers read a loud waveform.
class FakeTrack {
  kind = 'audio';
}
class FakeStream extends EventTarget {
  constructor(private tracks: FakeTrack[] = []) {
    super();
  }
  getAudioTracks() {
    return this.tracks;
  }
  getTracks() {
    return this.tracks;
  }
  addTrack(t: FakeTrack) {
    this.tracks.push(t);
  }
}
class FakeTrackEvent extends Event {
  track: FakeTrack;
  constructor(type: string, init: { track: FakeTrack }) {
    super(type);
    this.track = init.track;
  }
}
const node = () => ({ connect: (n: unknown) => n, disconnect: () => undefined });
const oscillators: { frequency: { value: number }; started: boolean; stopped: boolean }[] = [];
class FakeContext {
  state = 'running';
  destination = node();
  resume = async () => undefined;
  createOscillator() {
    const o = { ...node(), frequency: { value: 0 }, started: false, stopped: false, start: () => (o.started = true), stop: () => (o.stopped = true) };
    oscillators.push(o);
    return o;
  }
  createGain = () => ({ ...node(), gain: { value: 1 } });
  createMediaStreamDestination = () => ({ ...node(), stream: new FakeStream([new FakeTrack()]) });
  createMediaStreamSource = () => node();
  createAnalyser = () => ({ ...node(), fftSize: 0, smoothingTimeConstant: 0, getByteTimeDomainData: (a: Uint8Array) => a.fill(255) });
}

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  oscillators.length = 0;
  vi.stubGlobal('AudioContext', FakeContext);
  vi.stubGlobal('MediaStream', FakeStream);
  vi.stubGlobal('MediaStreamTrackEvent', FakeTrackEvent);
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(performance.now()), 16));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function openLab() {
  const { initI18n } = await import('../i18n');
  initI18n();
  const { VoiceLab } = await import('./VoiceLab');
  render(<VoiceLab />);
}

describe('voice test bench', () => {
  it('plays peer A at 440 Hz and peer B at 660 Hz through the voice tiles, rings while they sound, and mutes the output', async () => {
    await openLab();
    fireEvent.click(screen.getByTestId('voicelab-toggle'));
    const tiles = screen.getAllByTestId('voicelab-peer');
    expect(tiles.map((t) => t.dataset.peer)).toEqual(['A', 'B']);
    expect(oscillators.map((o) => [o.frequency.value, o.started])).toEqual([[440, true], [660, true]]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(screen.getAllByTestId('voicelab-peer').map((t) => t.dataset.speaking)).toEqual(['true', 'true']);
    const audios = () => [...document.querySelectorAll('audio')];
    expect(audios().map((a) => a.muted)).toEqual([false, false]);
    fireEvent.click(screen.getByTestId('voicelab-mute'));
    expect(audios().map((a) => a.muted)).toEqual([true, true]);
    fireEvent.click(screen.getByTestId('voicelab-toggle'));
    expect(screen.queryAllByTestId('voicelab-peer')).toHaveLength(0);
    expect(oscillators.every((o) => o.stopped)).toBe(true);
  });

  it('attaches the late stream empty and adds its audio track 3 s later, which the tile then plays', async () => {
    await openLab();
    fireEvent.click(screen.getByTestId('voicelab-late'));
    expect(screen.getByTestId('voicelab-late-state').textContent).toBe('Flux attaché, piste audio dans 3 s…');
    const audio = document.querySelector('audio') as HTMLAudioElement & { srcObject: FakeStream | null };
    const stream = audio.srcObject as FakeStream;
    expect(stream.getAudioTracks()).toHaveLength(0);
    const heard = vi.fn();
    stream.addEventListener('addtrack', heard);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2900);
    });
    expect(stream.getAudioTracks()).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(stream.getAudioTracks()).toHaveLength(1);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('voicelab-late-state').textContent).toBe('Piste audio ajoutée au flux.');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(screen.getByTestId('voicelab-peer').dataset.speaking).toBe('true');
  });
});
