// The room games the hub opens in the shared lobby, by catalogue id.
import { bombixApi, garticApi, kermesseApi, nitroApi, rushApi, tac2dApi } from '../api';
import type { RoomGameConfig } from './config';
import { BombixMap } from './bombix/lobby';
import { Tac2dMenuExtras, Tac2dTeams, DEFAULT_TEAM_SIZE, tac2dCapacity, tac2dShareLine, tac2dStartBlock } from './tac2d/lobby';

export const ROOM_GAMES: Readonly<Record<string, RoomGameConfig>> = {
  tac2d: {
    game: 'tac2d',
    api: tac2dApi,
    minPlayers: 2,
    maxPlayers: 10,
    text: 'rooms.tac2d.text',
    words: { create: 'rooms.tac2d.create', createHint: 'rooms.tac2d.createHint', codeLabel: 'rooms.tac2d.codeLabel', startFailed: 'rooms.tac2d.startFailed' },
    createArgs: { teamSize: DEFAULT_TEAM_SIZE, targetRounds: null },
    MenuExtras: Tac2dMenuExtras,
    Members: Tac2dTeams,
    capacity: tac2dCapacity,
    shareLine: tac2dShareLine,
    startBlock: tac2dStartBlock,
    loadMatch: () => import('./tac2d/Tac2dMatch').then((m) => m.Tac2dMatch),
    matchInPlace: true,
  },
  bombix: {
    game: 'bombix',
    api: bombixApi,
    minPlayers: 2,
    maxPlayers: 9,
    text: 'rooms.bombix.text',
    RoomExtras: BombixMap,
    loadMatch: () => import('./bombix/BombixMatch').then((m) => m.BombixMatch),
    matchInPlace: false,
  },
  nitro: {
    game: 'nitro',
    api: nitroApi,
    minPlayers: 2,
    maxPlayers: 16,
    text: 'rooms.nitro.text',
    loadMatch: () => import('./nitro/NitroMatch').then((m) => m.NitroMatch),
    matchInPlace: false,
  },
  rush: {
    game: 'rush',
    api: rushApi,
    minPlayers: 2,
    maxPlayers: 12,
    text: 'rooms.rush.text',
    textLines: ['rooms.rush.phase.collecte.window', 'rooms.rush.phase.confrontation.window', 'rooms.rush.phase.surcharge.window'],
    loadMatch: () => import('./rush/RushMatch').then((m) => m.RushMatch),
    matchInPlace: false,
  },
  kermesse: {
    game: 'kermesse',
    api: kermesseApi,
    minPlayers: 2,
    maxPlayers: 8,
    text: 'rooms.kermesse.text',
    loadMatch: () => import('./kermesse/KermesseMatch').then((m) => m.KermesseMatch),
    matchInPlace: false,
  },
  drawrace: {
    game: 'drawrace',
    api: garticApi,
    minPlayers: 3,
    maxPlayers: 8,
    text: 'rooms.gartic.text',
    loadMatch: () => import('./gartic/GarticMatch').then((m) => m.GarticMatch),
    matchInPlace: false,
  },
};
