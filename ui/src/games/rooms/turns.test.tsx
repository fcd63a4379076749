import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flush, roomsDouble } from './testSupport';
import { GarticMatch } from './gartic/GarticMatch';
import { KermesseMatch } from './kermesse/KermesseMatch';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();

const KINDS = [
  'start', 'coin_plus', 'event', 'coin_minus', 'star', 'coin_plus', 'event', 'coin_plus', 'coin_minus', 'star', 'event', 'coin_plus',
  'coin_minus', 'coin_plus', 'star', 'event', 'coin_minus', 'coin_plus', 'event', 'star', 'coin_plus', 'coin_minus', 'event', 'coin_plus',
];
const boardPlayer = (seat: number, o: Raw = {}) => ({ seat, user_id: seat + 7, pseudo: ['Ana', 'Bob', 'Cléo'][seat], avatar_url: null, coins: 5, stars: 0, position: 0, ...o });
const boardState = (o: Raw = {}) => ({
  room: { id: 61, code: 'KR5ABC', host_user: 7, status: 'playing', is_host: true, member_count: 2 },
  board: KINDS.map((kind, index) => ({ index, kind })), players: [boardPlayer(0), boardPlayer(1, { position: 3 })],
  current_turn_seat: 1, round: 1, max_rounds: 8, status: 'playing', last_roll: null, last_event_text: 'La kermesse commence ! À toi de jouer.',
  winner_seat: null, my_seat: 0, ...o,
});

describe('board game match', () => {
  it('reads the state at once and every 800 ms and lays the board, the tokens and the players out', async () => {
    b().handle('kermesse_state', () => boardState());
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush();
    expect(b().callsOf('kermesse_state')).toHaveLength(1);
    await flush(1600);
    expect(argsOf('kermesse_state')).toEqual([{ roomId: 61 }, { roomId: 61 }, { roomId: 61 }]);
    const cells = screen.getAllByTestId('kermesse-cell');
    expect(cells.map((c) => c.getAttribute('data-kind'))).toEqual(KINDS);
    expect(cells[4].getAttribute('title')).toBe('Étoile — Achète 1 étoile pour 10 pièces.');
    const tokens = screen.getAllByTestId('kermesse-token').map((x) => [x.closest('[data-index]')?.getAttribute('data-index'), x.getAttribute('data-seat')]);
    expect(tokens).toEqual([['0', '0'], ['3', '1']]);
    const players = screen.getAllByTestId('kermesse-player');
    expect(players.map((p) => [p.getAttribute('data-seat'), p.getAttribute('data-coins'), p.getAttribute('data-stars'), p.getAttribute('data-current')]))
      .toEqual([['0', '5', '0', 'false'], ['1', '5', '0', 'true']]);
    expect(players[0].textContent).toContain('Ana (toi)');
    expect(screen.getByTestId('kermesse-round').textContent).toBe('Tour 1/8');
    expect(screen.getByTestId('kermesse-last-roll').textContent).toBe('🎲 —');
    expect(screen.getByTestId('kermesse-event').textContent).toBe('La kermesse commence ! À toi de jouer.');
    const roll = screen.getByTestId('kermesse-roll') as HTMLButtonElement;
    expect([roll.textContent, roll.disabled]).toEqual(['Tour de Bob', true]);
  });

  it('rolls once at a time on the own turn and shows the state the roll answers', async () => {
    let answer: (v: unknown) => void = () => undefined;
    b().handle('kermesse_state', () => boardState({ current_turn_seat: 0 }));
    b().handle('kermesse_roll', () => new Promise((r) => (answer = r)));
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush();
    const roll = screen.getByTestId('kermesse-roll') as HTMLButtonElement;
    expect([roll.textContent, roll.disabled]).toEqual(['Lancer le dé 🎲', false]);
    fireEvent.click(roll);
    fireEvent.click(roll);
    await flush();
    expect(roll.disabled).toBe(true);
    expect(b().callsOf('kermesse_roll')).toHaveLength(1);
    answer(boardState({ last_roll: 4, last_event_text: 'Ana gagne 3 pièces !', players: [boardPlayer(0, { position: 4, coins: 8 }), boardPlayer(1, { position: 3 })] }));
    await flush();
    expect(screen.getByTestId('kermesse-last-roll').textContent).toBe('🎲 4');
    expect(screen.getByTestId('kermesse-event').textContent).toBe('Ana gagne 3 pièces !');
    expect(screen.getAllByTestId('kermesse-player')[0].getAttribute('data-coins')).toBe('8');
    expect(roll.textContent).toBe('Tour de Bob');
  });

  it('drops a read asked for before the roll answered', async () => {
    let answer: (v: unknown) => void = () => undefined;
    b().handle('kermesse_state', () => (b().callsOf('kermesse_state').length === 1 ? boardState({ current_turn_seat: 0 }) : new Promise((r) => (answer = r))));
    b().handle('kermesse_roll', () => boardState({ last_roll: 6 }));
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush(800);
    fireEvent.click(screen.getByTestId('kermesse-roll'));
    await flush();
    answer(boardState({ current_turn_seat: 0 }));
    await flush();
    expect(screen.getByTestId('kermesse-last-roll').textContent).toBe('🎲 6');
    expect(screen.getByTestId('kermesse-roll').textContent).toBe('Tour de Bob');
  });

  it.each([
    { sentence: "Ce n'est pas ton tour.", shown: "Ce n'est pas ton tour." },
    { sentence: '', shown: 'Impossible de lancer le dé.' },
  ])('a refused roll shows "$shown" and leaves the state shown', async ({ sentence, shown }) => {
    b().handle('kermesse_state', () => boardState({ current_turn_seat: 0, last_roll: 2 }));
    b().fail('kermesse_roll', sentence);
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush();
    fireEvent.click(screen.getByTestId('kermesse-roll'));
    await flush();
    expect(screen.getByTestId('kermesse-error').textContent).toBe(shown);
    expect(screen.getByTestId('kermesse-last-roll').textContent).toBe('🎲 2');
    expect((screen.getByTestId('kermesse-roll') as HTMLButtonElement).disabled).toBe(false);
  });

  it('a failed read says "Connexion perdue." and the reads go on', async () => {
    b().fail('kermesse_state', '');
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush(800);
    expect(screen.getByTestId('kermesse-error').textContent).toBe('Connexion perdue.');
    b().handle('kermesse_state', () => boardState());
    await flush(800);
    expect(screen.queryByTestId('kermesse-error')).toBeNull();
    expect(b().callsOf('kermesse_state')).toHaveLength(3);
  });

  it('ends on the final ranking, ties broken by coins then seat, 5 and 2 gems to the first two, and stops reading', async () => {
    const players = [boardPlayer(0, { stars: 1, coins: 3 }), boardPlayer(1, { stars: 1, coins: 7 }), boardPlayer(2, { stars: 1, coins: 3 })];
    b().handle('kermesse_state', () => boardState({ status: 'done', round: 9, room: { ...boardState().room, status: 'done' }, players, winner_seat: 1 }));
    render(<KermesseMatch roomId={61} onClose={() => undefined} />);
    await flush();
    await flush(2400);
    expect(b().callsOf('kermesse_state')).toHaveLength(1);
    const result = screen.getByTestId('kermesse-result');
    expect(result.textContent).toContain('Fin de la kermesse !');
    expect(result.textContent).toContain('Classement final');
    const ranks = screen.getAllByTestId('kermesse-rank');
    expect(ranks.map((r) => r.getAttribute('data-seat'))).toEqual(['1', '0', '2']);
    expect(ranks.map((r) => r.querySelector('.qzn-rooms-gems')?.textContent ?? '')).toEqual(['+5 gems 💎', '+2 gems 💎', '']);
    expect(screen.getByTestId('kermesse-round').textContent).toBe('Partie terminée');
    expect(screen.queryByTestId('kermesse-roll')).toBeNull();
    expect(screen.getByTestId('kermesse-leave').textContent).toBe('Fermer');
  });
});

// A canvas context that keeps what was painted.
function paintLog() {
  const log: string[] = [];
  const ctx = {
    fillStyle: '', strokeStyle: '', lineWidth: 1, lineCap: 'butt',
    fillRect: (x: number, y: number, w: number, h: number) => log.push(`rect ${ctx.fillStyle} ${x},${y},${w},${h}`),
    arc: (x: number, y: number, r: number) => log.push(`dot ${ctx.fillStyle} ${x},${y} r${r}`),
    beginPath: () => undefined, moveTo: () => undefined, lineTo: () => undefined, stroke: () => undefined, fill: () => undefined,
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => ctx) as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,AAAA');
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, width: 720, height: 520 } as DOMRect);
  return log;
}
const BLANK = 'rect #0b1b3f 0,0,360,260';

const task = (o: Raw = {}) => ({ album: 1, step: 0, kind: 'text', submitted: false, prev_kind: null, prev_content: null, prev_author: null, ...o });
const chainState = (assignment: Raw | null, o: Raw = {}, room: Raw = {}) => ({
  room: { id: 71, code: 'GA7RTC', host_user: 7, status: 'playing', round: 0, total_rounds: 3, is_host: true, member_count: 3, ...room },
  assignment, submitted: 0, total: 3, ...o,
});
const toDraw = (step: number, o: Raw = {}) => task({ step, kind: 'image', prev_kind: 'text', prev_content: 'Un chat astronaute', prev_author: 'Bob', ...o });

describe('drawing chain match', () => {
  let painted: string[];
  beforeEach(() => {
    painted = paintLog();
  });

  it('invents the first sentence: 280 characters at most, blanks refused, Enter sends it trimmed, then waits for the others', async () => {
    b().handle('gartic_state', () => chainState(task()));
    b().handle('gartic_submit', () => chainState(task({ submitted: true }), { submitted: 2 }));
    render(<GarticMatch roomId={71} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('gartic-round').textContent).toBe('Manche 1/3');
    const input = screen.getByTestId('gartic-text') as HTMLInputElement;
    expect(input.placeholder).toBe('Un chat astronaute mange une pizza…');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect((screen.getByTestId('gartic-submit') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: 'x'.repeat(281) } });
    expect(input.value).toHaveLength(280);
    expect(screen.getByTestId('gartic-counter').textContent).toBe('280/280');
    fireEvent.change(input, { target: { value: '  Un chat mange une pizza  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await flush();
    expect(argsOf('gartic_submit')).toEqual([{ roomId: 71, content: 'Un chat mange une pizza' }]);
    expect(screen.getByTestId('gartic-waiting').textContent).toContain('En attente des autres joueurs…');
    expect(screen.getByTestId('gartic-progress').textContent).toBe('2/3 ont terminé');
    await flush(4000);
    expect(b().callsOf('gartic_state')).toHaveLength(3);
  });

  it('keeps the text after a refused entry and clears it when the next assignment arrives', async () => {
    let current = chainState(task());
    b().handle('gartic_state', () => current);
    b().fail('gartic_submit', '');
    render(<GarticMatch roomId={71} onClose={() => undefined} />);
    await flush();
    fireEvent.change(screen.getByTestId('gartic-text'), { target: { value: 'Un chien' } });
    fireEvent.click(screen.getByTestId('gartic-submit'));
    await flush();
    expect(screen.getByTestId('gartic-error').textContent).toBe('Envoi impossible.');
    expect((screen.getByTestId('gartic-text') as HTMLInputElement).value).toBe('Un chien');
    await flush(2000);
    expect((screen.getByTestId('gartic-text') as HTMLInputElement).value).toBe('Un chien');
    current = chainState(task({ step: 2, prev_kind: 'image', prev_content: 'data:image/png;base64,BBBB', prev_author: 'Cléo' }), {}, { round: 2 });
    await flush(2000);
    expect((screen.getByTestId('gartic-text') as HTMLInputElement).value).toBe('');
    expect(screen.getByTestId('gartic-prev').querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,BBBB');
    expect(screen.getByText('Que représente ce dessin ?')).toBeTruthy();
    expect(screen.getByTestId('gartic-round').textContent).toBe('Manche 3/3');
  });

  it('draws in the chosen colour, sends the canvas, and blanks it for the next drawing rather than on sending', async () => {
    let current = chainState(toDraw(1), {}, { round: 1, total_rounds: 4 });
    b().handle('gartic_state', () => current);
    b().fail('gartic_submit', 'Dessin trop volumineux.');
    render(<GarticMatch roomId={71} onClose={() => undefined} />);
    await flush();
    expect(screen.getByTestId('gartic-prev').textContent).toBe('« Un chat astronaute » — Bob');
    expect(painted.at(-1)).toBe(BLANK);
    painted.length = 0;
    const canvas = screen.getByTestId('gartic-canvas');
    fireEvent.click(screen.getAllByTestId('gartic-colour')[1]);
    fireEvent.pointerDown(canvas, { clientX: 100, clientY: 40 });
    fireEvent.pointerMove(canvas, { clientX: 120, clientY: 60 });
    fireEvent.pointerUp(canvas);
    fireEvent.pointerMove(canvas, { clientX: 200, clientY: 200 });
    expect(painted).toEqual(['dot #84cc16 50,20 r2', 'dot #84cc16 60,30 r4']);
    fireEvent.click(screen.getByTestId('gartic-submit'));
    await flush();
    expect(argsOf('gartic_submit')).toEqual([{ roomId: 71, content: 'data:image/png;base64,AAAA' }]);
    expect(screen.getByTestId('gartic-error').textContent).toBe('Dessin trop volumineux.');
    await flush(2000);
    expect(painted).not.toContain(BLANK);
    current = chainState(toDraw(3, { album: 2, prev_content: 'Une pizza volante' }), {}, { round: 3, total_rounds: 4 });
    await flush(2000);
    expect(painted.at(-1)).toBe(BLANK);
    expect(screen.getByTestId('gartic-prev').textContent).toContain('Une pizza volante');
  });

  it('at the end fetches the albums once and shows them in order, then closes', async () => {
    const onDescribe = vi.fn();
    const onClose = vi.fn();
    b().handle('gartic_state', () => chainState(null, { total: 3 }, { status: 'done', round: 3 }));
    b().handle('gartic_albums', () => ({
      albums: [0, 1, 2].map((album) => ({
        album, owner_id: album + 7, owner_pseudo: ['Ana', 'Bob', 'Cléo'][album],
        steps: [
          { step: 0, author_id: 7, author_pseudo: 'Ana', kind: 'text', content: 'Un chat' },
          { step: 1, author_id: 8, author_pseudo: 'Bob', kind: 'image', content: 'data:image/png;base64,CC' },
          { step: 2, author_id: 9, author_pseudo: 'Cléo', kind: 'text', content: 'Un tigre' },
        ],
      })),
    }));
    render(<GarticMatch roomId={71} onClose={onClose} onDescribe={onDescribe} />);
    await flush();
    await flush(6000);
    expect(b().callsOf('gartic_state')).toHaveLength(1);
    expect(argsOf('gartic_albums')).toEqual([{ roomId: 71 }]);
    expect(onDescribe).toHaveBeenLastCalledWith('Révélation des albums');
    expect(screen.getByTestId('gartic-albums').textContent).toContain('Partie terminée — voici comment les idées ont dérapé');
    const albums = screen.getAllByTestId('gartic-album');
    expect(albums.map((a) => a.getAttribute('data-album'))).toEqual(['0', '1', '2']);
    expect(albums[1].textContent).toContain('Album de Bob');
    const steps = albums[0].querySelectorAll('[data-testid="gartic-step"]');
    expect(Array.from(steps, (s) => s.getAttribute('data-kind'))).toEqual(['text', 'image', 'text']);
    expect(steps[0].textContent).toBe('« Un chat » — Ana');
    expect(steps[1].querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,CC');
    expect(steps[1].textContent).toBe('Bob');
    const close = screen.getByTestId('gartic-close');
    expect(close.textContent).toBe('Fermer');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('says "Albums indisponibles." when they cannot be fetched, and asks once', async () => {
    b().handle('gartic_state', () => chainState(null, {}, { status: 'done' }));
    b().fail('gartic_albums', '');
    render(<GarticMatch roomId={71} onClose={() => undefined} />);
    await flush();
    await flush(4000);
    expect(screen.getByTestId('gartic-error').textContent).toBe('Albums indisponibles.');
    expect(screen.getByTestId('gartic-albums').textContent).toContain('Préparation des albums…');
    expect(b().callsOf('gartic_albums')).toHaveLength(1);
  });
});
