import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { flush, roomsDouble } from './testSupport';
import { BombixMatch } from './bombix/BombixMatch';
import { Tac2dMatch } from './tac2d/Tac2dMatch';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

const WEAPONS = [
  { id: 0, name: 'Pistolet', price: 0, damage: 26 }, { id: 1, name: 'SMG', price: 1200, damage: 18 },
  { id: 2, name: 'Fusil', price: 2700, damage: 34 }, { id: 3, name: 'AWP', price: 4750, damage: 100 },
];
const shooter = (userId: number, team: string, o: Raw = {}) => ({
  user_id: userId, team, pseudo: `p${userId}`, avatar_url: null, x: 40, y: 80, angle: 0, hp: 100, dead: false, is_me: userId === 7, money: 800, weapon: 0, ...o,
});
const tac2dState = (o: Raw = {}) => ({
  room: { id: 51, code: 'KM7PQR', host_user: 3, status: 'playing', team_size: 1, target_rounds: 2, is_host: false, member_count: 2, count_t: 1, count_ct: 1 },
  width: 480.0, height: 360.0, walls: [{ x: 0, y: 0, w: 480, h: 8 }], players: [shooter(3, 'T'), shooter(7, 'CT', { x: 440.4, y: 79.6 })], bullets: [],
  phase: 'buy', seconds_left: 4.95, round: 1, score_t: 0, score_ct: 0, target_rounds: 2, round_winner: null, match_winner: null,
  my_money: 800, my_weapon: 0, weapons: WEAPONS, bomb: { x: 40, y: 80, state: 'carried', carried: true, progress: 0, fuse: 40 },
  bomb_sites: [{ x: 330, y: 36, w: 100, h: 70 }], started: true, ...o,
});

describe('shooter match', () => {
  it('reads the state every 70 ms and sends the input every 60 ms', async () => {
    b().handle('tac2d_state', () => tac2dState());
    b().handle('tac2d_input', () => null);
    render(<Tac2dMatch roomId={51} onClose={() => undefined} />);
    await flush();
    expect(b().callsOf('tac2d_state')).toHaveLength(1);
    await flush(210);
    expect(b().callsOf('tac2d_state')).toHaveLength(4);
    expect(b().callsOf('tac2d_input')).toHaveLength(3);
    fireEvent.keyDown(window, { key: 'D' });
    fireEvent.keyDown(window, { key: 'e' });
    await flush(60);
    expect(argsOf('tac2d_input').at(-1)).toEqual({ roomId: 51, dx: 1, dy: 0, angle: 0, shoot: false, plant: false, defuse: true });
    fireEvent.keyUp(window, { key: 'd' });
    await flush(60);
    expect(argsOf('tac2d_input').at(-1)).toMatchObject({ dx: 0 });
  });

  it('shows the buy phase: header, overlay and the weapons that can be bought', async () => {
    b().handle('tac2d_state', () => tac2dState({ my_money: 1500, players: [shooter(3, 'T'), shooter(7, 'CT', { money: 1500, x: 440.4, y: 79.6 })] }));
    b().handle('tac2d_input', () => null);
    b().handle('tac2d_buy', () => null);
    render(<Tac2dMatch roomId={51} onClose={() => undefined} />);
    await flush();
    await flush(20);
    expect(screen.getByTestId('tac2d-score').textContent).toBe('T 0 – 0 CT');
    expect(screen.getByTestId('tac2d-money').getAttribute('data-money')).toBe('1500');
    expect(screen.getByTestId('tac2d-money').textContent).toBe('1500 $');
    expect(screen.getByTestId('tac2d-weapon').textContent).toBe('Pistolet');
    expect(screen.getByTestId('tac2d-phase').textContent).toBe('Achat · 5 s');
    expect(screen.getByTestId('tac2d-round').textContent).toBe('Manche 1/2');
    expect(screen.getByTestId('tac2d-bomb').textContent).toBe('💣 portée');
    expect(screen.getByTestId('tac2d-buy-overlay').textContent).toBe('Préparation — 5 s');
    const buttons = [0, 1, 2, 3].map((id) => screen.getByTestId(`tac2d-buy-${id}`) as HTMLButtonElement);
    expect(buttons.map((x) => x.disabled)).toEqual([true, false, true, true]);
    expect(buttons[0].textContent).toBe('Pistolet · 0 $ · équipée');
    fireEvent.click(buttons[1]);
    await flush();
    expect(argsOf('tac2d_buy')).toEqual([{ roomId: 51, weapon: 1 }]);
    const canvas = screen.getByTestId('tac2d-canvas');
    expect([canvas.getAttribute('data-players'), canvas.getAttribute('data-me')]).toEqual(['2', '440,80']);
  });

  it.each([
    { name: 'a round won by CT', o: { phase: 'round_over', round_winner: 'CT' }, card: 'tac2d-round-over', text: 'Manche remportée — Défenseurs (CT)', gems: false },
    { name: 'the match won by the own team', o: { phase: 'match_over', match_winner: 'CT', score_ct: 2 }, card: 'tac2d-match-over', text: 'Victoire — Défenseurs (CT)Score final 0 – 2+5 gems', gems: true },
    { name: 'the match lost', o: { phase: 'match_over', match_winner: 'T', score_t: 2 }, card: 'tac2d-match-over', text: 'Victoire — Attaquants (T)Score final 2 – 0', gems: false },
  ])('shows $name', async ({ o, card, text, gems }) => {
    b().handle('tac2d_state', () => tac2dState(o));
    b().handle('tac2d_input', () => null);
    render(<Tac2dMatch roomId={51} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId(card).textContent).toBe(text);
    expect(screen.queryByTestId('tac2d-gems') !== null).toBe(gems);
    expect(screen.queryByTestId('tac2d-weapons')).toBeNull();
  });

  // The state names the weapons in French: the screen names them by id.
  it.each([
    ['fr', 'Fusil', ['Pistolet · 0 $', 'SMG · 1200 $', 'Fusil · 2700 $ · équipée', 'AWP · 4750 $', 'Lance-flammes · 9000 $']],
    ['en', 'Rifle', ['Pistol · $0', 'SMG · $1200', 'Rifle · $2700 · equipped', 'AWP · $4750', 'Lance-flammes · $9000']],
    ['ja', 'ライフル', ['ピストル · $0', 'SMG · $1200', 'ライフル · $2700 · 装備中', 'AWP · $4750', 'Lance-flammes · $9000']],
  ])('names the weapons in %s, an unknown one as the state does', (language, held, row) =>
    inLanguage(language, async () => {
      const weapons = [...WEAPONS, { id: 9, name: 'Lance-flammes', price: 9000, damage: 50 }];
      b().handle('tac2d_state', () => tac2dState({ my_weapon: 2, weapons }));
      b().handle('tac2d_input', () => null);
      render(<Tac2dMatch roomId={51} onClose={() => undefined} />);
      await flush();
      expect(screen.getByTestId('tac2d-weapon').textContent).toBe(held);
      expect(Array.from(screen.getByTestId('tac2d-weapons').querySelectorAll('button')).map((x) => x.textContent)).toEqual(row);
    }));

  it('a failed read shows the sentence, else "Partie introuvable.", and the reads go on', async () => {
    b().fail('tac2d_state', '');
    b().handle('tac2d_input', () => null);
    render(<Tac2dMatch roomId={51} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('tac2d-error').textContent).toBe('Partie introuvable.');
    b().fail('tac2d_state', 'Tu n\'es pas dans ce salon.');
    await flush(70);
    expect(screen.getByTestId('tac2d-error').textContent).toBe('Tu n\'es pas dans ce salon.');
    b().handle('tac2d_state', () => tac2dState());
    await flush(70);
    expect(screen.queryByTestId('tac2d-error')).toBeNull();
  });
});

const mazePlayer = (seat: number, o: Raw = {}) => ({
  seat, user_id: seat + 10, pseudo: `m${seat}`, avatar_url: null, x: 1, y: 1, alive: true, hidden: false, range: 2, max_bombs: 1, speed: 1,
  can_kick: false, pierce: false, shield: false, ...o,
});
const mazeState = (o: Raw = {}) => ({
  room: { id: 42, code: 'AB2CDE', host_user: 10, status: 'playing', biome: 'banquise', is_host: false, member_count: 2 },
  width: 15, height: 13, grid: Array.from({ length: 13 }, () => '#'.repeat(15)), players: [mazePlayer(0), mazePlayer(1, { hidden: true })],
  bombs: [], explosions: [], powerups: [], my_seat: 0, finished: false, winner_seat: null, ...o,
});

describe('bomb-maze match', () => {
  it('sends the most recently held direction every 90 ms, skipping idle ticks, and one bomb per Space', async () => {
    b().handle('bombix_state', () => mazeState());
    b().handle('bombix_input', () => null);
    render(<BombixMatch roomId={42} onClose={() => undefined} />);
    await flush(180);
    expect(b().callsOf('bombix_input')).toHaveLength(0);
    const sent = () => argsOf('bombix_input').map((a) => `${a.dir}${a.dropBomb ? '+bomb' : ''}`);
    fireEvent.keyDown(window, { code: 'ArrowRight' });
    await flush(90);
    fireEvent.keyDown(window, { code: 'KeyW' });
    fireEvent.keyDown(window, { code: 'ArrowRight', repeat: true });
    await flush(90);
    fireEvent.keyUp(window, { code: 'KeyW' });
    fireEvent.keyDown(window, { code: 'Space' });
    await flush(90);
    fireEvent.keyUp(window, { code: 'ArrowRight' });
    await flush(90);
    await flush(180);
    expect(sent()).toEqual(['right', 'up', 'right+bomb', 'none']);
  });

  it('draws the players the viewer may see', async () => {
    b().handle('bombix_state', () => mazeState({ players: [mazePlayer(0), mazePlayer(1, { hidden: true }), mazePlayer(2, { alive: false })] }));
    b().handle('bombix_input', () => null);
    render(<BombixMatch roomId={42} onClose={() => undefined} />);
    await flush();
    const canvas = screen.getByTestId('bombix-canvas');
    expect([canvas.getAttribute('data-players'), canvas.getAttribute('data-alive')]).toEqual(['2', '1']);
    expect(screen.getByTestId('bombix-footer').textContent).toBe('💣 1 · 🔥 2 · 👟 1');
  });

  it.each([
    { name: 'the own win', o: { my_seat: 1, winner_seat: 1 }, text: 'Victoire !+3 gems 💎', footer: '💣 1 · 🔥 2 · 👟 1' },
    { name: 'another\'s win', o: { my_seat: 0, winner_seat: 1, players: [mazePlayer(0, { alive: false }), mazePlayer(1)] }, text: 'm1 gagne la partie', footer: '☠️ éliminé (spectateur)' },
    { name: 'a draw', o: { winner_seat: null }, text: 'Égalité — personne ne survit', footer: '💣 1 · 🔥 2 · 👟 1' },
  ])('ends on $name and stops reading and sending', async ({ o, text, footer }) => {
    b().handle('bombix_state', () => mazeState({ finished: true, ...o }));
    b().handle('bombix_input', () => null);
    render(<BombixMatch roomId={42} onClose={() => undefined} />);
    await flush();
    fireEvent.keyDown(window, { code: 'ArrowDown' });
    await flush(500);
    expect(screen.getByTestId('bombix-result').textContent).toBe(text);
    expect(screen.getByTestId('bombix-footer').textContent).toBe(footer);
    expect(b().callsOf('bombix_state')).toHaveLength(1);
    expect(b().callsOf('bombix_input')).toHaveLength(0);
  });

  it('a failed read says "Connexion perdue." and the reads go on', async () => {
    b().fail('bombix_state', '');
    b().handle('bombix_input', () => null);
    render(<BombixMatch roomId={42} onClose={() => undefined} />);
    await flush(110);
    expect(screen.getByTestId('bombix-error').textContent).toBe('Connexion perdue.');
    expect(b().callsOf('bombix_state')).toHaveLength(2);
  });
});
