import { describe, expect, it } from 'vitest';
import { garticAlbums, garticState } from '../../api';
import { decodeGarticAlbums, type GarticAssignment, type GarticRoom } from '../../../generated/games.records';
import { garticAssignmentRecord, garticRoomRecord, garticStateRecord } from '../testRecords';
import { MAX_TEXT, assignmentKey, cutText, garticView, progressOf, shownRound, textLength, toCanvasPoint } from './chain';

const state = (assignment: GarticAssignment | null, room: Partial<GarticRoom> = {}) =>
  garticState(garticStateRecord({ room: garticRoomRecord({ id: 9, ...room }), assignment, submitted: 1, total: 3 }));
const task = garticAssignmentRecord;

describe('drawing chain views', () => {
  it.each([
    { name: 'no assignment', s: state(null), view: 'waiting' },
    { name: 'handed in', s: state(task({ submitted: true })), view: 'waiting' },
    { name: 'the first sentence', s: state(task({})), view: 'seed' },
    { name: 'a drawing to caption', s: state(task({ step: 2, prev_kind: 'image', prev_content: 'data:image/png;base64,AA' })), view: 'guess' },
    { name: 'a sentence to draw', s: state(task({ step: 1, kind: 'image', prev_kind: 'text', prev_content: 'Un chat' })), view: 'draw' },
    { name: 'the end', s: state(null, { status: 'done' }), view: 'done' },
  ])('$name: $view', ({ s, view }) => {
    expect(garticView(s)).toBe(view);
  });

  it('tells assignments apart by album and step', () => {
    expect(assignmentKey(state(task({ album: 2, step: 1 })).assignment)).toBe('2:1');
    expect(assignmentKey(null)).toBeNull();
  });

  it.each([
    [0, 3, 1, 3], [2, 3, 3, 3], [5, 3, 3, 3], [0, 0, 1, 0],
  ])('round %i of %i reads %i/%i', (round, total, shown, of) => {
    expect(shownRound(state(null, { round, total_rounds: total }))).toEqual({ round: shown, total: of });
  });

  it.each([[1, 3, 1 / 3], [0, 0, 0], [4, 3, 1]])('progress %i of %i is %f', (n, total, ratio) => {
    expect(progressOf(n, total)).toBeCloseTo(ratio);
  });
});

describe('text and canvas', () => {
  it('cuts the sentence at 280 characters, counting characters rather than code units', () => {
    expect(cutText('a'.repeat(281))).toHaveLength(MAX_TEXT);
    const emoji = '🎨'.repeat(281);
    expect(textLength(cutText(emoji))).toBe(MAX_TEXT);
    expect(cutText('Un chat')).toBe('Un chat');
  });

  it('maps the pointer from the on-screen box to the 360 × 260 pixels', () => {
    expect(toCanvasPoint(190, 75, { left: 10, top: 10, width: 720, height: 520 })).toEqual({ x: 90, y: 32.5 });
    expect(toCanvasPoint(5, 5, { left: 0, top: 0, width: 0, height: 0 })).toEqual({ x: 5, y: 5 });
  });
});

describe('albums reader', () => {
  it('reads the albums record, an unknown kind as a sentence', () => {
    const album = {
      album: 0, owner_id: 3, owner_pseudo: 'Ana',
      steps: [{ step: 0, author_id: 3, author_pseudo: 'Ana', kind: 'text', content: 'Un chat' }, { step: 1, author_id: 4, author_pseudo: 'Bob', kind: 'odd', content: 'x' }],
    };
    const expected = [{
      album: 0, ownerPseudo: 'Ana',
      steps: [{ step: 0, kind: 'text', content: 'Un chat', authorPseudo: 'Ana' }, { step: 1, kind: 'text', content: 'x', authorPseudo: 'Bob' }],
    }];
    expect(garticAlbums(decodeGarticAlbums({ albums: [album] }))).toEqual(expected);
  });
});
