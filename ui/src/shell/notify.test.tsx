import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from './bridge/double';
import { initI18n } from './i18n';
import { notifySystemMention, notifySystemMessage, playNotificationSound, resetNotificationPermissionForTests } from './notify';
import { useGroupsStore } from '../groups';
import { useSettingsStore } from './stores/settings';
import { useToastStore } from './stores/toast';
import { MessageToasts, Toaster } from '../app/Toaster';
import { showMessageToast, showToast } from './toasts';

beforeEach(() => {
  initI18n();
  vi.useFakeTimers();
  installBridgeDouble().handle('bug_report', () => null);
  useToastStore.getState().actions.reset();
  useGroupsStore.getState().actions.reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const later = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('toasts', () => {
  it.each([
    [undefined, 4000],
    [1500, 1500],
  ])('a toast of duration %s leaves after %i ms', async (durationMs, gone) => {
    render(<Toaster />);
    act(() => void showToast({ title: 'Enregistré', durationMs }));
    await later(gone - 1);
    expect(screen.queryByText('Enregistré')).toBeTruthy();
    await later(1);
    expect(screen.queryByText('Enregistré')).toBeNull();
  });

  it('keeps a toast of duration 0 until its close button is pressed', async () => {
    render(<Toaster />);
    act(() => void showToast({ title: 'Reste là', durationMs: 0 }));
    await later(600_000);
    expect(screen.getByText('Reste là')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByText('Reste là')).toBeNull();
  });

  it('runs an action and then removes the toast', async () => {
    const undo = vi.fn();
    render(<Toaster />);
    act(() => void showToast({ title: 'Supprimé', actions: [{ label: 'Annuler', onClick: undo }, { label: 'Voir', onClick: () => undefined }] }));
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(undo).toHaveBeenCalledOnce();
    expect(screen.queryByText('Supprimé')).toBeNull();
  });
});

describe('where the toasts stand', () => {
  const rect = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;

  it('keeps to the top end corner, and steps down while it would cover the control in use', async () => {
    render(
      <>
        <button type="button" data-testid="top-control">Diffuser</button>
        <button type="button" data-testid="low-control">Tester</button>
        <Toaster />
      </>,
    );
    const stack = screen.getByTestId('toasts');
    vi.spyOn(stack, 'getBoundingClientRect').mockReturnValue(rect(904, 104, 360, 120));
    vi.spyOn(screen.getByTestId('top-control'), 'getBoundingClientRect').mockReturnValue(rect(1090, 120, 140, 40));
    vi.spyOn(screen.getByTestId('low-control'), 'getBoundingClientRect').mockReturnValue(rect(400, 700, 120, 36));
    screen.getByTestId('low-control').focus();
    act(() => void showToast({ title: 'Test de connexion échoué', variant: 'danger', userError: true }));
    expect(stack.getAttribute('data-side')).toBe('top');
    act(() => screen.getByTestId('top-control').focus());
    expect(stack.getAttribute('data-side')).toBe('bottom');
    act(() => screen.getByTestId('low-control').focus());
    expect(stack.getAttribute('data-side')).toBe('top');
  });

  it("stays put while a toast's own button is pressed, so its close button closes it", () => {
    render(<Toaster />);
    act(() => void showToast({ title: "Nouvelle demande d'ami", durationMs: 0 }));
    const stack = screen.getByTestId('toasts');
    vi.spyOn(stack, 'getBoundingClientRect').mockReturnValue(rect(904, 104, 360, 120));
    const close = screen.getByRole('button', { name: 'Fermer' });
    vi.spyOn(close, 'getBoundingClientRect').mockReturnValue(rect(1230, 116, 20, 20));
    fireEvent.pointerDown(close);
    act(() => close.focus());
    expect(stack.getAttribute('data-side')).toBe('top');
    fireEvent.click(close);
    expect(screen.queryAllByRole('status')).toHaveLength(0);
  });

  it('shows the three newest', () => {
    render(<Toaster />);
    act(() => {
      for (let i = 0; i < 5; i++) showToast({ title: `t${i}`, variant: 'danger', userError: true });
    });
    expect(screen.getAllByRole('status').map((el) => el.querySelector('strong')?.textContent)).toEqual(['t2', 't3', 't4']);
  });
});

describe('message toasts', () => {
  it('shows only the last three, each for 5 s', async () => {
    render(<MessageToasts />);
    act(() => {
      for (const author of ['Ana', 'Bo', 'Cy', 'Dee']) showMessageToast({ channelId: 'c1', authorName: author, content: 'salut', isMention: false });
    });
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      'Aller au message de Bo',
      'Aller au message de Cy',
      'Aller au message de Dee',
    ]);
    await later(5000);
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(useToastStore.getState().notificationToasts).toEqual([]);
  });

  it('titles a mention, cuts the text to 200 and opens the owning group on click', () => {
    useGroupsStore.getState().actions.setChannels('g7', [{ id: 'c9' }]);
    render(<MessageToasts />);
    act(() => void showMessageToast({ channelId: 'c9', authorName: 'Ana', content: `${'a'.repeat(198)}   bcd`, isMention: true }));
    const toast = screen.getByRole('button', { name: 'Aller au message de Ana' });
    expect(toast.querySelector('strong')!.textContent).toBe("Ana t'a mentionné");
    expect(toast.querySelector('span')!.textContent).toBe(`${'a'.repeat(198)}…`);
    fireEvent.click(toast);
    expect(useGroupsStore.getState().activeGroupId).toBe('g7');
    expect(useGroupsStore.getState().activeChannelId).toBe('c9');
    expect(useToastStore.getState().notificationToasts).toEqual([]);
  });
});

class FakeParam {
  calls: [string, number, number?][] = [];
  setValueAtTime(v: number, t: number) { this.calls.push(['set', v, t]); }
  exponentialRampToValueAtTime(v: number, t: number) { this.calls.push(['ramp', v, t]); }
}
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  currentTime = 10;
  destination = {};
  closed = false;
  osc = { type: '', frequency: new FakeParam(), connect: vi.fn(), start: vi.fn(), stop: vi.fn(), onended: null as null | (() => void) };
  gain = { gain: new FakeParam(), connect: vi.fn() };
  constructor() { FakeAudioContext.made.push(this); }
  createOscillator() { return this.osc; }
  createGain() { return this.gain; }
  close() { this.closed = true; return Promise.resolve(); }
}

describe('notification sounds', () => {
  let played: { src: string; volume: number }[];
  beforeEach(() => {
    FakeAudioContext.made = [];
    played = [];
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.stubGlobal('Audio', class {
      volume = 1;
      constructor(public src: string) {}
      play() { played.push({ src: this.src, volume: this.volume }); return Promise.resolve(); }
    });
    useSettingsStore.getState().actions.reset();
  });

  it.each([
    ['message', {}, true],
    ['message', { dmSoundEnabled: false }, false],
    ['mention', { mentionSoundEnabled: false }, false],
    ['mention', { dmSoundEnabled: false }, true],
    ['friend', { notifSoundEnabled: false }, false],
    ['friend', { notificationsEnabled: false }, false],
    ['friend', { notificationSoundVolume: 0 }, false],
  ])('%s with %j plays: %s', (kind, settings, plays) => {
    useSettingsStore.setState(settings);
    playNotificationSound(kind);
    expect(FakeAudioContext.made.length === 1).toBe(plays);
  });

  it('synthesises a falling beep and closes its audio context', () => {
    useSettingsStore.setState({ notificationSoundVolume: 0.5 });
    playNotificationSound('message');
    const [ctx] = FakeAudioContext.made;
    expect(ctx.osc.type).toBe('sine');
    expect(ctx.osc.frequency.calls).toEqual([['set', 880, 10], ['ramp', 440, 10.18]]);
    expect(ctx.gain.gain.calls.map(([k, v, at]) => [k, v, Number(at!.toFixed(2))])).toEqual([['set', 0.0001, 10], ['ramp', 0.175, 10.02], ['ramp', 0.0001, 10.32]]);
    expect(ctx.osc.start).toHaveBeenCalledWith(10);
    expect(ctx.osc.stop).toHaveBeenCalledWith(10.34);
    ctx.osc.onended!();
    expect(ctx.closed).toBe(true);
  });

  it('plays the chosen sound at the volume clamped to 1', () => {
    useSettingsStore.setState({ notificationSoundDataUrl: 'data:audio/wav;base64,AAAA', notificationSoundVolume: 3 });
    playNotificationSound('mention');
    expect(played).toEqual([{ src: 'data:audio/wav;base64,AAAA', volume: 1 }]);
    expect(FakeAudioContext.made).toEqual([]);
  });

  it('stays silent when audio cannot start', () => {
    vi.stubGlobal('AudioContext', class { constructor() { throw new Error('no audio device'); } });
    expect(() => playNotificationSound('message')).not.toThrow();
  });
});

describe('system notifications', () => {
  const GRANTED = 'plugin:notification|is_permission_granted';
  const REQUEST = 'plugin:notification|request_permission';
  const SEND = 'plugin:notification|notify';

  beforeEach(() => resetNotificationPermissionForTests());

  it.each([
    ['already granted', true, null, true, 0],
    ['granted on request', false, 'granted', true, 1],
    ['refused on request', false, 'denied', false, 1],
    ['request failing', false, 'fail', false, 1],
  ])('%s: sends %s, asks %i time(s) for two notifications', async (_name, granted, answer, sends, requests) => {
    const b = installBridgeDouble();
    b.handle(GRANTED, () => granted);
    if (answer === 'fail') b.fail(REQUEST, 'plug-in indisponible');
    else b.handle(REQUEST, () => answer);
    b.handle(SEND, () => null);
    await notifySystemMessage('Ana', 'salut');
    await notifySystemMessage('Ana', 'encore');
    expect(b.callsOf(SEND)).toHaveLength(sends ? 2 : 0);
    expect(b.callsOf(REQUEST)).toHaveLength(requests);
  });

  it('titles a mention, cuts the body to 140 and ignores a failed send', async () => {
    const b = installBridgeDouble();
    b.handle(GRANTED, () => true);
    b.fail(SEND, 'notification refusée');
    await expect(notifySystemMention('Ana', 'x'.repeat(150))).resolves.toBeUndefined();
    expect(b.callsOf(SEND)).toEqual([{ options: { title: "Ana t'a mentionné", body: `${'x'.repeat(139)}…` } }]);
  });
});
