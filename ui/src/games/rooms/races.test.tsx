import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flush, roomsDouble } from './testSupport';
import { RoomLobby } from './RoomLobby';
import { ROOM_GAMES } from './registry';
import { NitroMatch } from './nitro/NitroMatch';
import { RushMatch } from './rush/RushMatch';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

const TRACK = {
  width: 1600.0, height: 1000.0, radius: 360.0, road_half: 130.0, margin: 200.0, laps: 3, start_x: 800.0, start_y: 800.0,
  checkpoints: [{ x: 200.0, y: 500.00000000000006 }, { x: 799.9999999999999, y: 200.0 }, { x: 1400.0, y: 499.99999999999994 }, { x: 800.0000000000002, y: 800.0 }],
};
const kart = (seat: number, o: Raw = {}) => ({
  seat, user_id: seat + 10, pseudo: `k${seat}`, avatar_url: null, x: 800.0 + 70 * Math.floor(seat / 2), y: seat % 2 ? 858.5 : 741.5,
  angle: 3.141592653589793, speed: 0.0, lap: 0, next_cp: 0, finished: false, rank: 0, ...o,
});
const raceState = (o: Raw = {}) => ({
  room: { id: 61, code: 'NT61AB', host_user: 10, status: 'playing', is_host: false, member_count: 2 },
  track: TRACK, cars: [kart(0), kart(1)], my_seat: 1, countdown: 0.0, finished: false, ...o,
});

describe('kart race match', () => {
  it('sends the pair only when it changes: full throttle is one input', async () => {
    b().handle('nitro_state', () => raceState());
    b().handle('nitro_input', () => null);
    render(<NitroMatch roomId={61} onClose={() => undefined} />);
    await flush(180);
    expect(b().callsOf('nitro_state')).toHaveLength(2);
    expect(b().callsOf('nitro_input')).toHaveLength(0);
    fireEvent.keyDown(window, { code: 'ArrowUp' });
    await flush(450);
    fireEvent.keyDown(window, { code: 'KeyW', repeat: true });
    fireEvent.keyDown(window, { code: 'KeyA' });
    await flush(90);
    fireEvent.keyUp(window, { code: 'KeyA' });
    fireEvent.keyUp(window, { code: 'ArrowUp' });
    fireEvent.keyDown(window, { code: 'KeyS' });
    await flush(180);
    expect(argsOf('nitro_input')).toEqual([
      { roomId: 61, accel: 1, steer: 0 }, { roomId: 61, accel: 1, steer: -1 }, { roomId: 61, accel: -1, steer: 0 },
    ]);
  });

  it('sends a pair again at the next tick when its send failed, then no more', async () => {
    b().handle('nitro_state', () => raceState());
    let fail = true;
    b().handle('nitro_input', () => {
      if (fail) {
        fail = false;
        throw new Error('Connexion perdue.');
      }
      return null;
    });
    render(<NitroMatch roomId={61} onClose={() => undefined} />);
    await flush(110);
    fireEvent.keyDown(window, { code: 'ArrowUp' });
    await flush(450);
    expect(argsOf('nitro_input')).toEqual([{ roomId: 61, accel: 1, steer: 0 }, { roomId: 61, accel: 1, steer: 0 }]);
  });

  it('shows the countdown rounded up over the grid, then the lap and the position', async () => {
    let countdown = 2.2;
    b().handle('nitro_state', () => raceState({ countdown, cars: [kart(0, { lap: 1, next_cp: 2 }), kart(1, { x: 655.4, y: 799.6, lap: 1, next_cp: 3 })] }));
    b().handle('nitro_input', () => null);
    render(<NitroMatch roomId={61} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('nitro-countdown').textContent).toBe('3');
    countdown = 0;
    await flush(110);
    expect(screen.queryByTestId('nitro-countdown')).toBeNull();
    expect(screen.getByTestId('nitro-lap').textContent).toBe('Tour 2/3');
    expect(screen.getByTestId('nitro-rank').textContent).toBe('Position 1/2');
    const canvas = screen.getByTestId('nitro-canvas');
    expect([canvas.getAttribute('data-cars'), canvas.getAttribute('data-me'), canvas.getAttribute('data-lap')]).toEqual(['2', '655,800', '1']);
    expect(screen.queryByTestId('nitro-result')).toBeNull();
  });

  it.each([
    { name: 'on the podium', mySeat: 1, head: 'Victoire !', gems: '+5 gems 💎' },
    { name: 'fourth', mySeat: 3, head: '4ᵉ place', gems: null },
    { name: 'without a car', mySeat: -1, head: 'Course terminée', gems: null },
  ])('ends $name with the first five and stops reading and sending', async ({ mySeat, head, gems }) => {
    const ranks = [3, 1, 2, 4, 0, 5];
    b().handle('nitro_state', () => raceState({ finished: true, my_seat: mySeat, cars: ranks.map((rank, seat) => kart(seat, { rank, finished: true })) }));
    b().handle('nitro_input', () => null);
    render(<NitroMatch roomId={61} onClose={() => undefined} />);
    await flush();
    fireEvent.keyDown(window, { code: 'ArrowUp' });
    await flush(500);
    const card = screen.getByTestId('nitro-result');
    expect(card.querySelector('strong')?.textContent).toBe(head);
    expect(screen.getAllByTestId('nitro-standing').map((li) => li.textContent)).toEqual(['🥇 k1+5', '🥈 k2+3', '🥉 k0+1', '4. k3', '5. k5']);
    expect(screen.queryByTestId('nitro-gems')?.textContent ?? null).toBe(gems);
    expect(b().callsOf('nitro_state')).toHaveLength(1);
    expect(b().callsOf('nitro_input')).toHaveLength(0);
  });
});

const runner = (seat: number, o: Raw = {}) => ({
  seat, user_id: seat + 10, pseudo: `r${seat}`, avatar_url: null, x: 1 + seat, y: 1, connected: true, score: 0, carried: 0, revealed: false, ...o,
});
const rushState = (o: Raw = {}) => ({
  room: { id: 57, code: 'RS57AB', host_user: 10, status: 'playing', mode: '7min', is_host: false, member_count: 3, max_players: 12 },
  width: 19, height: 15, my_seat: 1, phase: 'collecte', elapsed_secs: 11, remaining_secs: 409, reveal_active: false,
  players: [runner(0), runner(1), runner(2)], fragments: [{ x: 5, y: 5, value: 1, rare: false }], stations: [{ x: 9, y: 7, center: true }],
  finished: false, winner_seat: null, ...o,
});

describe('energy race match', () => {
  it('sends the most recently held direction, skips idle ticks, and has no bomb', async () => {
    b().handle('rush_state', () => rushState());
    b().handle('rush_input', () => null);
    render(<RushMatch roomId={57} onClose={() => undefined} />);
    await flush(180);
    fireEvent.keyDown(window, { code: 'Space' });
    await flush(90);
    expect(b().callsOf('rush_input')).toHaveLength(0);
    fireEvent.keyDown(window, { code: 'KeyD' });
    await flush(90);
    fireEvent.keyDown(window, { code: 'ArrowUp' });
    await flush(90);
    fireEvent.keyUp(window, { code: 'ArrowUp' });
    await flush(90);
    fireEvent.keyUp(window, { code: 'KeyD' });
    await flush(270);
    expect(argsOf('rush_input').map((a) => a.dir)).toEqual(['right', 'up', 'right', 'none']);
  });

  it('shows the phase, the time left, the own score, the reveal and the standings', async () => {
    b().handle('rush_state', () => rushState({
      phase: 'surcharge', remaining_secs: 25, reveal_active: true,
      players: [runner(0, { score: 3, carried: 2, revealed: true }), runner(1, { score: 5, x: 4, y: 9 }), runner(2, { score: 3, connected: false })],
    }));
    b().handle('rush_input', () => null);
    render(<RushMatch roomId={57} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('rush-phase').textContent).toBe('Surcharge');
    expect(screen.getByTestId('rush-time').textContent).toBe('0:25');
    expect(screen.getByTestId('rush-score').textContent).toBe('⚡ 5');
    expect(screen.getByTestId('rush-revealed').textContent).toBe('👁️ Porteurs révélés');
    expect(screen.getAllByTestId('rush-rank').map((li) => li.textContent)).toEqual(['r1 · ⚡ 5', 'r0 · ⚡ 3 · +2 porté', 'r2 · ⚡ 3']);
    const canvas = screen.getByTestId('rush-canvas');
    expect([canvas.getAttribute('data-players'), canvas.getAttribute('data-me')]).toEqual(['3', '4,9']);
  });

  it.each([
    { name: 'the own win', o: { winner_seat: 1 }, text: 'Victoire !6 énergie synchronisée' },
    { name: "another's win", o: { winner_seat: 2 }, text: 'r2 remporte la course2 énergie synchronisée' },
    { name: 'no winner', o: { winner_seat: null }, text: 'Égalité — aucune énergie synchronisée' },
  ])('ends on $name and stops reading and sending', async ({ o, text }) => {
    b().handle('rush_state', () => rushState({ finished: true, players: [runner(0), runner(1, { score: 6 }), runner(2, { score: 2 })], ...o }));
    b().handle('rush_input', () => null);
    render(<RushMatch roomId={57} onClose={() => undefined} />);
    await flush();
    fireEvent.keyDown(window, { code: 'ArrowDown' });
    await flush(500);
    expect(screen.getByTestId('rush-result').textContent).toBe(text);
    expect(b().callsOf('rush_state')).toHaveLength(1);
    expect(b().callsOf('rush_input')).toHaveLength(0);
  });
});

const views = {
  nitro: { View: NitroMatch, state: raceState, id: 61 },
  rush: { View: RushMatch, state: rushState, id: 57 },
};

describe.each(['nitro', 'rush'] as const)('%s view', (game) => {
  const { View, state, id } = views[game];

  it('a failed read says "Connexion perdue." and the reads go on', async () => {
    b().fail(`${game}_state`, '');
    b().handle(`${game}_input`, () => null);
    render(<View roomId={id} onClose={() => undefined} />);
    await flush(110);
    expect(screen.getByTestId(`${game}-error`).textContent).toBe('Connexion perdue.');
    expect(b().callsOf(`${game}_state`)).toHaveLength(2);
  });
});

describe('race lobbies', () => {
  it.each([
    { game: 'nitro', range: '2–16 joueurs', lines: null },
    { game: 'rush', range: '2–12 joueurs', lines: ['0–2 min · Collecte', '2–5 min · Confrontation', '5–7 min · Surcharge'] },
  ])('the $game lobby shows its range and its lines', async ({ game, range, lines }) => {
    render(<RoomLobby config={ROOM_GAMES[game]} onClose={() => undefined} onStart={() => undefined} />);
    await flush();
    expect(document.body.textContent).toContain(range);
    const list = screen.queryByTestId('room-text-lines');
    expect(list ? Array.from(list.querySelectorAll('li'), (li) => li.textContent) : null).toEqual(lines);
  });

  it.each(['nitro', 'rush'])('a %s start opens its match view', async (game) => {
    await expect(ROOM_GAMES[game].loadMatch()).resolves.toBeTypeOf('function');
  });
});
