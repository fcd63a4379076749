// Complete records of the room games' replies, for the tests: each takes the
// fields a case changes.
import type {
  BombixPlayer, BombixRoom, BombixState, GarticAssignment, GarticRoom, GarticState, KermessePlayer, KermesseRoom, KermesseState,
  NitroCar, NitroRoom, NitroState, RushPlayer, RushRoom, RushState, Tac2dRoom, Tac2dState,
} from '../../generated/games.records';

const room = { id: 42, code: 'AB2CDE', host_user: 7, status: 'playing', is_host: true, member_count: 2 };

export const bombixRoomRecord = (o: Partial<BombixRoom> = {}): BombixRoom => ({ ...room, biome: 'classic', ...o });
export const bombixPlayerRecord = (seat: number, o: Partial<BombixPlayer> = {}): BombixPlayer => ({
  seat, user_id: seat + 10, pseudo: `b${seat}`, avatar_url: null, x: 1, y: 1, alive: true, hidden: false, range: 1, max_bombs: 1, speed: 0,
  can_kick: false, pierce: false, shield: false, ...o,
});
export const bombixStateRecord = (o: Partial<BombixState> = {}): BombixState => ({
  room: bombixRoomRecord(), width: 15, height: 13, grid: [], players: [], bombs: [], explosions: [], powerups: [], my_seat: -1, finished: false,
  winner_seat: null, ...o,
});

export const nitroRoomRecord = (o: Partial<NitroRoom> = {}): NitroRoom => ({ ...room, ...o });
export const nitroCarRecord = (seat: number, o: Partial<NitroCar> = {}): NitroCar => ({
  seat, user_id: seat + 10, pseudo: `c${seat}`, avatar_url: null, x: 800, y: 741.5, angle: Math.PI, speed: 0, lap: 0, next_cp: 0, finished: false,
  rank: 0, ...o,
});
/** The standard track, as the back end sends it. */
export const nitroStateRecord = (o: Partial<NitroState> = {}): NitroState => ({
  room: nitroRoomRecord(),
  track: {
    width: 1600, height: 1000, radius: 360, road_half: 130, margin: 200, laps: 3, start_x: 800, start_y: 800,
    checkpoints: [{ x: 800, y: 200 }, { x: 1400, y: 500 }, { x: 800, y: 800 }, { x: 200, y: 500 }],
  },
  cars: [], my_seat: -1, countdown: 0, finished: false, ...o,
});

export const rushRoomRecord = (o: Partial<RushRoom> = {}): RushRoom => ({ ...room, mode: '7min', max_players: 12, ...o });
export const rushPlayerRecord = (seat: number, o: Partial<RushPlayer> = {}): RushPlayer => ({
  seat, user_id: seat + 10, pseudo: `r${seat}`, avatar_url: null, x: 1, y: 1, connected: true, score: 0, carried: 0, revealed: false, ...o,
});
/** The idle 19 × 15 arena. */
export const rushStateRecord = (o: Partial<RushState> = {}): RushState => ({
  room: rushRoomRecord(), width: 19, height: 15, my_seat: -1, phase: 'collecte', elapsed_secs: 0, remaining_secs: 420, reveal_active: false,
  players: [], fragments: [], stations: [], finished: false, winner_seat: null, ...o,
});

export const kermesseRoomRecord = (o: Partial<KermesseRoom> = {}): KermesseRoom => ({ ...room, ...o });
export const kermessePlayerRecord = (seat: number, o: Partial<KermessePlayer> = {}): KermessePlayer => ({
  seat, user_id: seat + 10, pseudo: `k${seat}`, avatar_url: null, coins: 10, stars: 0, position: 0, ...o,
});
export const kermesseStateRecord = (o: Partial<KermesseState> = {}): KermesseState => ({
  room: kermesseRoomRecord(), board: [{ index: 0, kind: 'start' }], players: [], current_turn_seat: 0, round: 1, max_rounds: 10, status: 'playing',
  last_roll: null, last_event_text: '', winner_seat: null, my_seat: -1, ...o,
});

export const garticRoomRecord = (o: Partial<GarticRoom> = {}): GarticRoom => ({ ...room, round: 0, total_rounds: 3, ...o });
export const garticAssignmentRecord = (o: Partial<GarticAssignment> = {}): GarticAssignment => ({
  album: 1, step: 0, kind: 'text', prev_kind: null, prev_content: null, prev_author: null, submitted: false, ...o,
});
export const garticStateRecord = (o: Partial<GarticState> = {}): GarticState => ({
  room: garticRoomRecord(), submitted: 0, total: 3, assignment: null, ...o,
});

export const tac2dRoomRecord = (o: Partial<Tac2dRoom> = {}): Tac2dRoom => ({
  ...room, team_size: 1, target_rounds: 2, count_t: 1, count_ct: 1, ...o,
});
/** A 1v1 in its buy phase, the viewer not in it. */
export const tac2dStateRecord = (o: Partial<Tac2dState> = {}): Tac2dState => ({
  room: tac2dRoomRecord(), width: 480, height: 360, walls: [], players: [], bullets: [], phase: 'buy', seconds_left: 5, round: 1, score_t: 0,
  score_ct: 0, target_rounds: 2, round_winner: null, match_winner: null, my_money: 800, my_weapon: 0, weapons: [], bomb: null, bomb_sites: [],
  started: true, ...o,
});
