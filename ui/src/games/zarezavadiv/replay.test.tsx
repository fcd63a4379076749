import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { flush, roomsDouble } from '../rooms/testSupport';
import { MatchReplay, REPLAY_STEP_MS } from './MatchReplay';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();

const fixture = (o: Raw = {}) => ({
  id: 10, round_no: 1, home_club_id: 3, away_club_id: 4, home_name: 'Qu3nzo FC', away_name: 'Les Verts', status: 'played', home_goals: 2, away_goals: 1,
  played: true, ...o,
});
const event = (minute: number, kind: string, clubId: number, label: string) => ({ minute, kind, club_id: clubId, player_id: null, label });
const events = [event(5, 'goal', 3, 'Zizou'), event(20, 'card', 4, 'Dur'), event(20, 'goal', 4, 'Rapide'), event(88, 'goal', 3, 'Zizou')];

async function openReplay(reply: Raw) {
  b().handle('kopa_match_replay', () => reply);
  const onBack = vi.fn();
  render(<MatchReplay fixtureId={10} onBack={onBack} />);
  await flush();
  return { onBack };
}
const minute = () => Number(screen.getByTestId('kopa-replay').getAttribute('data-minute'));
const score = () => screen.getByTestId('kopa-replay-score').textContent;
const labels = () => screen.queryAllByTestId('kopa-replay-event').map((e) => e.textContent);

describe('match replay', () => {
  it('advances one minute every 60 ms and counts the goals up to the minute', async () => {
    await openReplay({ fixture: fixture(), events });
    expect(argsOf('kopa_match_replay')).toEqual([{ fixtureId: 10 }]);
    expect(minute()).toBe(0);
    expect(score()).toBe('0 - 0');
    expect(screen.getByText('Coup d’envoi imminent…')).toBeTruthy();
    await flush(REPLAY_STEP_MS - 1);
    expect(minute()).toBe(0);
    await flush(1);
    expect(minute()).toBe(1);
    expect(screen.getByText('Aucun fait de jeu pour l’instant.')).toBeTruthy();
    await flush(REPLAY_STEP_MS * 4);
    expect(minute()).toBe(5);
    expect(score()).toBe('1 - 0');
    await flush(REPLAY_STEP_MS * 15);
    expect(score()).toBe('1 - 1');
    // Newest first.
    expect(labels()).toEqual(["20'⚽Rapide", "20'🟨Dur", "5'⚽Zizou"]);
    await flush(REPLAY_STEP_MS * 100);
    expect(minute()).toBe(90);
    expect(score()).toBe('2 - 1');
    expect(screen.getByTestId('kopa-replay-minute').textContent).toBe("90'");
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('90');
  });

  it('pauses and plays on, restarts before the end and replays from the end', async () => {
    await openReplay({ fixture: fixture(), events });
    await flush(REPLAY_STEP_MS * 10);
    const toggle = screen.getByTestId('kopa-replay-toggle');
    expect(toggle.textContent).toBe('Pause');
    fireEvent.click(toggle);
    expect(toggle.textContent).toBe('Lecture');
    await flush(REPLAY_STEP_MS * 10);
    expect(minute()).toBe(10);
    fireEvent.click(toggle);
    await flush(REPLAY_STEP_MS * 2);
    expect(minute()).toBe(12);
    fireEvent.click(screen.getByTestId('kopa-replay-restart'));
    expect(minute()).toBe(0);
    await flush(REPLAY_STEP_MS * 95);
    expect(minute()).toBe(90);
    expect(screen.queryByTestId('kopa-replay-restart')).toBeNull();
    expect(toggle.textContent).toBe('Revoir');
    fireEvent.click(toggle);
    expect(minute()).toBe(0);
    expect(score()).toBe('0 - 0');
    await flush(REPLAY_STEP_MS * 3);
    expect(minute()).toBe(3);
  });

  it('does not play a forfeit back: its stored score shows at 90', async () => {
    const { onBack } = await openReplay({ fixture: fixture({ status: 'forfeit', home_goals: 0, away_goals: 3 }), events: [] });
    expect(minute()).toBe(90);
    expect(score()).toBe('0 - 3');
    expect(screen.getByText('Forfait — tapis vert (0-3)')).toBeTruthy();
    expect(screen.queryByTestId('kopa-replay-toggle')).toBeNull();
    await flush(REPLAY_STEP_MS * 10);
    expect(minute()).toBe(90);
    fireEvent.click(screen.getByTestId('kopa-replay-back'));
    expect(onBack).toHaveBeenCalled();
  });

  it('says when the replay cannot load, and still goes back', async () => {
    b().fail('kopa_match_replay', '');
    const onBack = vi.fn();
    render(<MatchReplay fixtureId={10} onBack={onBack} />);
    await flush();
    expect(screen.getByText('Replay indisponible.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('kopa-replay-back'));
    expect(onBack).toHaveBeenCalled();
  });
});
