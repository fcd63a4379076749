import { describe, expect, it } from 'vitest';
import { seq } from '../shared/testRng';
import { KINDS, LINE_POINTS, SHAPES, TETRIS_COLS, TETRIS_ROWS, act, clearLines, collides, emptyWell, rotateCw, spawn, type Kind, type Piece, type TetrisState, type Well } from './logic';

/** A well with the given bottom rows filled except the listed columns. */
function wellWith(rows: number, holes: number[]): Well {
  const w = emptyWell();
  for (let r = TETRIS_ROWS - rows; r < TETRIS_ROWS; r++) for (let c = 0; c < TETRIS_COLS; c++) if (!holes.includes(c)) w[r][c] = 'O';
  return w;
}
const state = (well: Well, piece: Piece): TetrisState => ({ well, piece, score: 0, lines: 0, over: false });
const filled = (w: Well) => w.flat().filter(Boolean).length;
const vertical = (kind: Kind, col: number, row = 0): Piece => ({ kind, shape: rotateCw(SHAPES[kind]), row, col });

describe('tetris', () => {
  it.each<[Kind, number]>([
    ['I', 3],
    ['O', 4],
    ['T', 3],
    ['S', 3],
    ['Z', 3],
    ['J', 3],
    ['L', 3],
  ])('spawns %s at row 0, column %i', (kind, col) => {
    expect(spawn(kind)).toMatchObject({ row: 0, col });
  });

  it('turns clockwise, four turns giving the shape back', () => {
    expect(rotateCw(SHAPES.T)).toEqual([
      [1, 0],
      [1, 1],
      [1, 0],
    ]);
    expect(rotateCw(SHAPES.L)).toEqual([
      [1, 0],
      [1, 0],
      [1, 1],
    ]);
    for (const k of KINDS) expect(rotateCw(rotateCw(rotateCw(rotateCw(SHAPES[k]))))).toEqual(SHAPES[k]);
  });

  it.each<[string, boolean, Piece, Well]>([
    ['in the open', true, spawn('T'), emptyWell()],
    // A vertical I in the last column would need columns 9 to 12: refused, no kick.
    ['against the right wall', false, vertical('I', 9, 5), emptyWell()],
    ['into settled cells', false, { ...spawn('I'), row: 15 }, wellWith(2, [])],
  ])('a turn %s is allowed: %s', (_name, allowed, piece, well) => {
    const s = state(well, piece);
    const next = act(s, 'rotate', seq(0));
    expect(next.piece!.shape !== piece.shape).toBe(allowed);
    if (!allowed) expect(next).toBe(s);
  });

  it('moves left and right until a wall, and down one row', () => {
    let s = state(emptyWell(), spawn('O'));
    for (let i = 0; i < 8; i++) s = act(s, 'left', seq(0));
    expect(s.piece!.col).toBe(0);
    for (let i = 0; i < 12; i++) s = act(s, 'right', seq(0));
    expect(s.piece!.col).toBe(8);
    expect(act(s, 'down', seq(0)).piece!.row).toBe(1);
  });

  it('drops to the floor with space and brings the next piece', () => {
    const s = act(state(emptyWell(), spawn('O')), 'drop', seq(0));
    expect(s.well[18].slice(4, 6)).toEqual(['O', 'O']);
    expect(s.well[19].slice(4, 6)).toEqual(['O', 'O']);
    expect(s.piece).toEqual(spawn('I'));
  });

  it.each<[number, number]>([
    [0, 0],
    [1, 100],
    [2, 300],
    [3, 500],
    [4, 800],
  ])('a vertical I finishing %i lines scores %i', (lines, points) => {
    // Four rows with a hole in column 0; the upper ones that must stay have
    // a second hole in column 9.
    const w = wellWith(4, [0]);
    for (let r = TETRIS_ROWS - 4; r < TETRIS_ROWS - lines; r++) w[r][9] = null;
    const s = act(state(w, vertical('I', 0)), 'drop', seq(0));
    expect(s.score).toBe(points);
    expect(s.lines).toBe(lines);
    expect(LINE_POINTS[lines]).toBe(points);
  });

  it('lets the rows above a cleared line fall by one', () => {
    const w = wellWith(1, []);
    w[17][3] = 'Z';
    const { well, cleared } = clearLines(w);
    expect(cleared).toBe(1);
    expect(well[18][3]).toBe('Z');
    expect(filled(well)).toBe(1);
  });

  it('locks a piece that cannot fall on gravity, and ends when the next one collides at spawn', () => {
    const s = act(state(emptyWell(), { ...spawn('O'), row: 18, col: 0 }), 'gravity', seq(0));
    expect([s.well[18][0], s.well[19][1]]).toEqual(['O', 'O']);
    expect(s.piece).toEqual(spawn('I'));
    // Column 4 full to the top: the next I (columns 3 to 6) cannot enter.
    const blocked = emptyWell();
    for (let r = 0; r < TETRIS_ROWS; r++) blocked[r][4] = 'J';
    const ended = act(state(blocked, { ...spawn('O'), col: 0 }), 'drop', seq(0));
    expect(ended.over).toBe(true);
    expect(ended.piece).toBeNull();
    expect(act(ended, 'left', seq(0))).toBe(ended);
  });

  it('detects the walls, the floor and settled cells', () => {
    expect(collides(emptyWell(), SHAPES.I, 0, 7)).toBe(true);
    expect(collides(emptyWell(), SHAPES.I, 0, 6)).toBe(false);
    expect(collides(emptyWell(), SHAPES.O, 19, 0)).toBe(true);
    expect(collides(wellWith(1, []), SHAPES.O, 18, 0)).toBe(true);
    expect(collides(wellWith(1, []), SHAPES.O, 17, 0)).toBe(false);
  });
});
