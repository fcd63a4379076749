import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import type { StreamPollRow } from './api';
import { PollCard, percentOf, secondsLeft } from './PollCard';

initI18n();

const NOW = Date.parse('2026-12-19T12:00:00Z');
const iso = (ms: number) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');

function pollRow(over: Partial<StreamPollRow> = {}): StreamPollRow {
  return {
    id: 5, stream_id: 's-1', question: 'Quel jeu ensuite ?', options: ['Rust', 'CS2', 'Minecraft'], counts: [0, 0, 0], total_votes: 0, my_vote: null,
    created_by: 12, is_active: true, closes_at: iso(NOW + 60_000), created_at: iso(NOW - 1000), closed_at: null, ...over,
  };
}

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const flush = () => act(async () => undefined);

describe('poll helpers', () => {
  it.each([
    [NOW + 60_400, 60],
    [NOW + 1000, 1],
    [NOW - 5000, 0],
  ])('closing at %i leaves %i s', (at, left) => expect(secondsLeft(iso(at), NOW)).toBe(left));
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
  ])('%i of %i is %i %%', (count, total, pct) => expect(percentOf(count, total)).toBe(pct));
});

describe('poll card', () => {
  let bridge: BridgeDouble;
  let current: StreamPollRow | null;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
    vi.setSystemTime(NOW);
    bridge = installBridgeDouble();
    bridge.handle('bug_report', () => null);
    current = null;
    bridge.handle('stream_poll_current', () => current);
    useAuthStore.setState({ token: 'tok' });
    useToastStore.getState().actions.reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('shows nothing without a poll, then announces a new one once and counts down', async () => {
    render(<PollCard streamId="s-1" mode="viewer" />);
    await flush();
    expect(bridge.callsOf('stream_poll_current')).toEqual([{ token: 'tok', streamId: 's-1' }]);
    expect(screen.queryByTestId('poll-card')).toBeNull();
    current = pollRow({ question: 'Q'.repeat(100) });
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(screen.getByTestId('poll-time').textContent).toBe('57 s');
    expect(toasts()).toEqual([['Nouveau sondage', 'Q'.repeat(80)]]);
    // Before a vote the viewer sees no counts.
    expect(screen.queryByTestId('poll-count-0')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(toasts()).toHaveLength(1);
    expect(bridge.callsOf('stream_poll_current')).toHaveLength(3);
  });

  it('votes, shows the shares, and moves the vote to another option', async () => {
    current = pollRow();
    bridge.handle('stream_poll_vote', (a) => {
      const i = Number(a?.optionIndex);
      const counts = [1, 1, 0];
      counts[i] += 1;
      return pollRow({ counts, total_votes: 3, my_vote: i });
    });
    render(<PollCard streamId="s-1" mode="viewer" />);
    await flush();
    fireEvent.click(screen.getByTestId('poll-option-1'));
    await flush();
    expect(bridge.callsOf('stream_poll_vote')).toEqual([{ token: 'tok', pollId: 5, optionIndex: 1 }]);
    expect(screen.getByTestId('poll-count-1').textContent).toBe('67 % · 2');
    expect(screen.getByTestId('poll-count-2').textContent).toBe('0 % · 0');
    expect(screen.getByTestId('poll-total').textContent).toBe('3 votes');
    // The same option again sends nothing; another one moves the vote.
    fireEvent.click(screen.getByTestId('poll-option-1'));
    fireEvent.click(screen.getByTestId('poll-option-0'));
    await flush();
    expect(bridge.callsOf('stream_poll_vote').map((a) => a?.optionIndex)).toEqual([1, 0]);
    expect(screen.getByTestId('poll-option-0').getAttribute('aria-pressed')).toBe('true');
    expect(screen.queryByTestId('poll-close')).toBeNull();
  });

  it('a poll closed 5 s ago shows "Terminé" with its results and takes no vote', async () => {
    current = pollRow({ is_active: false, closes_at: iso(NOW - 5000), counts: [2, 0, 2], total_votes: 4 });
    render(<PollCard streamId="s-1" mode="streamer" />);
    await flush();
    expect(screen.getByTestId('poll-time').textContent).toBe('Terminé');
    expect(screen.getByTestId('poll-count-0').textContent).toBe('50 % · 2');
    expect((screen.getByTestId('poll-option-1') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId('poll-close')).toBeNull();
    expect(toasts()).toEqual([]);
  });

  it('ends by itself when its time runs out between two reads', async () => {
    current = pollRow({ closes_at: iso(NOW + 1500) });
    render(<PollCard streamId="s-1" mode="viewer" />);
    await flush();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.getByTestId('poll-time').textContent).toBe('Terminé');
  });

  it('lets the streamer close it, and says so when a vote or a close fails', async () => {
    current = pollRow();
    bridge.handle('stream_poll_close', () => pollRow({ is_active: false, closed_at: iso(NOW) }));
    bridge.fail('stream_poll_vote', 'Ce sondage est terminé.');
    render(<PollCard streamId="s-1" mode="streamer" />);
    await flush();
    fireEvent.click(screen.getByTestId('poll-option-2'));
    await flush();
    expect(toasts().at(-1)).toEqual(['Vote impossible', 'Ce sondage est terminé.']);
    fireEvent.click(screen.getByTestId('poll-close'));
    await flush();
    expect(bridge.callsOf('stream_poll_close')).toEqual([{ token: 'tok', pollId: 5 }]);
    expect(toasts().at(-1)).toEqual(['Sondage fermé', null]);
    expect(screen.getByTestId('poll-card').dataset.state).toBe('ended');
    bridge.fail('stream_poll_close', 'Seul le streamer peut fermer ce sondage.');
    current = pollRow({ id: 6 });
    await act(() => vi.advanceTimersByTimeAsync(3000));
    fireEvent.click(screen.getByTestId('poll-close'));
    await flush();
    expect(toasts().at(-1)).toEqual(['Fermeture impossible', 'Seul le streamer peut fermer ce sondage.']);
  });
});
