// What a room game tells the shared lobby: its commands, its player range and
// text, the words it uses instead of the lobby's, and its extras (the
// shooter's format and teams, the bomb maze's map). A game that runs its
// match in the lobby's dialog says so; the others report the start to the hub.
import type { ComponentType, ReactNode } from 'react';
import type { RoomApi, RoomInfo, RoomMember } from '../api';
import type { Lazy } from '../contracts';

export type CreateArgs = Record<string, unknown>;

export interface MenuExtrasProps { value: CreateArgs; onChange: (v: CreateArgs) => void; disabled: boolean }
export interface RoomExtrasProps {
  room: RoomInfo;
  members: RoomMember[];
  /** Takes a room (and members) the game's own command answered. */
  onRoom: (room: RoomInfo, members?: RoomMember[]) => void;
  onError: (text: string) => void;
  renderMember: (m: RoomMember) => ReactNode;
}
export interface RoomMatchProps {
  roomId: number;
  onClose: () => void;
  /** Sets the line under the dialog's title (undefined: none). */
  onDescribe?: (text: string | undefined) => void;
}

/** Text keys of the shared lobby that a game words its own way. */
export interface LobbyWords { create: string; createHint: string; codeLabel: string; startFailed: string }

export interface StartBlock { label: string; values?: Record<string, unknown>; tip?: string }

export interface RoomGameConfig {
  /** The catalogue id of the game's card. */
  game: string;
  api: RoomApi;
  minPlayers: number;
  maxPlayers: number;
  /** Text key of the line under the title. */
  text: string;
  /** Text keys of the lines shown under that text (the energy race's phases). */
  textLines?: readonly string[];
  words?: Partial<LobbyWords>;
  /** The arguments of the create command, before the menu extras change them. */
  createArgs?: CreateArgs;
  MenuExtras?: ComponentType<MenuExtrasProps>;
  /** Shown above the member list in the room view. */
  RoomExtras?: ComponentType<RoomExtrasProps>;
  /** Lays the member list out itself (the shooter's team columns). */
  Members?: ComponentType<RoomExtrasProps>;
  /** The room's capacity when it depends on the room (the shooter's format). */
  capacity?: (room: RoomInfo) => number;
  /** The line above the code, with its values. */
  shareLine?: (room: RoomInfo) => { key: string; values: Record<string, unknown> };
  /** Why the host cannot start yet, beyond the minimum of players. */
  startBlock?: (room: RoomInfo) => StartBlock | null;
  loadMatch: Lazy<RoomMatchProps>;
  /** The match replaces the lobby in its dialog (else the start goes to the hub). */
  matchInPlace: boolean;
}

export const LOBBY_WORDS: LobbyWords = {
  create: 'rooms.lobby.create',
  createHint: 'rooms.lobby.createHint',
  codeLabel: 'rooms.lobby.codeLabel',
  startFailed: 'rooms.lobby.startFailed',
};
