// What every match view does alike: its leave button closes the view, the
// room is left when the view closes before the end (and only then), and
// nothing is read nor taken once it has closed.
import { fireEvent, render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import type { RoomMatchProps } from './config';
import { flush, roomsDouble } from './testSupport';
import {
  bombixRoomRecord, bombixStateRecord, garticRoomRecord, garticStateRecord, kermesseRoomRecord, kermesseStateRecord, nitroRoomRecord,
  nitroStateRecord, rushRoomRecord, rushStateRecord, tac2dRoomRecord, tac2dStateRecord,
} from './testRecords';
import { BombixMatch } from './bombix/BombixMatch';
import { GarticMatch } from './gartic/GarticMatch';
import { KermesseMatch } from './kermesse/KermesseMatch';
import { NitroMatch } from './nitro/NitroMatch';
import { RushMatch } from './rush/RushMatch';
import { Tac2dMatch } from './tac2d/Tac2dMatch';

const { bridge: b, argsOf } = roomsDouble();
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

/** Each game's view, its leave button, its read period and its state in a room of that status. */
const GAMES: { game: string; View: ComponentType<RoomMatchProps>; leaveId: string; ms: number; state: (status: string) => unknown }[] = [
  { game: 'tac2d', View: Tac2dMatch, leaveId: 'tac2d-leave', ms: 70, state: (status) => tac2dStateRecord({ room: tac2dRoomRecord({ status }) }) },
  { game: 'bombix', View: BombixMatch, leaveId: 'bombix-leave', ms: 110, state: (status) => bombixStateRecord({ room: bombixRoomRecord({ status }) }) },
  { game: 'nitro', View: NitroMatch, leaveId: 'nitro-leave', ms: 110, state: (status) => nitroStateRecord({ room: nitroRoomRecord({ status }) }) },
  { game: 'rush', View: RushMatch, leaveId: 'rush-leave', ms: 110, state: (status) => rushStateRecord({ room: rushRoomRecord({ status }) }) },
  {
    game: 'kermesse', View: KermesseMatch, leaveId: 'kermesse-leave', ms: 800,
    state: (status) => kermesseStateRecord({ status, room: kermesseRoomRecord({ status }) }),
  },
  { game: 'gartic', View: GarticMatch, leaveId: 'gartic-close', ms: 2000, state: (status) => garticStateRecord({ room: garticRoomRecord({ status }) }) },
];

it.each(GAMES.flatMap((g) => [{ ...g, status: 'playing', leaves: 1 }, { ...g, status: 'done', leaves: 0 }]))(
  '$game: closing while the room is $status sends $leaves leave, once, and reads no more',
  async ({ game, View, leaveId, ms, state, status, leaves }) => {
    let answer: (v: unknown) => void = () => undefined;
    b().handle(`${game}_state`, () => (b().callsOf(`${game}_state`).length === 1 ? state(status) : new Promise((r) => (answer = r))));
    b().handle(`${game}_input`, () => null);
    b().handle('gartic_albums', () => ({ albums: [] }));
    b().handle(`${game}_leave`, () => null);
    const onClose = vi.fn();
    const view = render(<View roomId={42} onClose={onClose} />);
    await flush(ms);
    fireEvent.click(screen.getByTestId(leaveId));
    expect(onClose).toHaveBeenCalledTimes(1);
    const reads = b().callsOf(`${game}_state`).length;
    view.unmount();
    // A read still on its way when the view closed lands on nothing: its
    // room, done by then, does not hold the leave back.
    answer(state('done'));
    await flush(4 * ms);
    expect(argsOf(`${game}_leave`)).toEqual(leaves ? [{ roomId: 42 }] : []);
    expect(b().callsOf(`${game}_state`)).toHaveLength(reads);
  },
);
