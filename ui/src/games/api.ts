// Commands of the mini-games: scores, play time, leaderboards, staff tools,
// the two-player relay, duel settlement and quiz author rewards. The back end
// answers snake_case records; the readers below keep them lenient (a missing
// field takes a neutral value) so one odd answer never breaks a screen.
import {
  GAMES_REPLY_DECODERS, type BombixLobby, type BombixRoom, type BombixState as BombixStateRecord, type GamesCommandTypes,
  type GarticAlbums, type GarticLobby, type GarticRoom, type GarticState as GarticStateRecord, type KermesseLobby,
  type KermesseRoom, type KermesseState as KermesseStateRecord, type Tac2dBomb as Tac2dBombRecord, type Tac2dBullet, type Tac2dLobby,
  type Tac2dLobbyMember, type Tac2dPlayer as Tac2dPlayerRecord, type Tac2dRoom, type Tac2dState as Tac2dStateRecord, type Tac2dWall, type KopaClubDTO, type KopaFinancesDTO, type KopaFixtureDTO,
  type KopaIncomingOfferDTO, type KopaLeagueDTO, type KopaLedgerRowDTO, type KopaLobbyDTO, type KopaMarketListingDTO, type KopaMatchEventDTO,
  type KopaMatchReplayDTO, type KopaMyClubDTO, type KopaNextFixtureDTO, type KopaPlayerDTO, type KopaStandingRow, type KopaTransferMarketDTO,
  type LeaderboardArgs, type LeaderboardLine, type MinigameSession,
  type NetSessionStatus, type NitroLobby, type NitroRoom,
  type NitroState as NitroStateRecord, type RushFragment, type RushLobby, type RushRoom, type RushState as RushStateRecord, type RushStation, type Tac2dWeapon,
} from '../generated/games.records';
import { typedCommandsOf } from '../shell/bridge/calls';
import { trackActivity } from '../social';

const typed = typedCommandsOf<GamesCommandTypes>(GAMES_REPLY_DECODERS);

export interface ScoreSubmitResult { isNewBest: boolean; rank: number; totalPlayers: number; isTop1: boolean; gemsAwarded: number; gemsBalance: number }
export interface MyRank { rank: number; bestScore: number; totalPlayers: number }
export interface LeaderboardEntry {
  rank: number; userId: number; pseudo: string; nickname: string | null; avatar: string | null; city: string | null;
  country: string | null; game: string; bestScore: number; plays: number; lastPlayed: string;
}
export interface NetSession {
  id: number; code: string; gameSlug: string; role: 'host' | 'guest'; hostUser: number; guestUser: number | null;
  opponentId: number | null; opponentPseudo: string | null; status: string; source: string;
}
export interface NetStatus { status: 'matched' | 'waiting' | 'idle' | string; session: NetSession | null }
export interface NetPull { session: NetSession | null; opponentPayload: string | null; opponentUpdatedAt: string | null }
export interface DuelSettlement { settled: boolean; stake: number; loserPaid: number; quenzoTopup: number; loserBalance: number; winnerId: number }

/** The scope text of a leaderboard: "global" for the world (and whenever the
 *  place it needs is unknown), "country:FR", "city:Lyon" or "city:Lyon,FR". */
export type LeaderboardScope = { kind: 'world' } | { kind: 'country'; country?: string | null } | { kind: 'city'; city?: string | null; country?: string | null };
export function scopeArg(scope: LeaderboardScope): string {
  if (scope.kind === 'country' && scope.country) return `country:${scope.country}`;
  if (scope.kind === 'city' && scope.city) return scope.country ? `city:${scope.city},${scope.country}` : `city:${scope.city}`;
  return 'global';
}

/** A relay session record as the duel screens read it (a role other than the guest's is the host's). */
export function netSession(r: MinigameSession): NetSession {
  return {
    id: r.id, code: r.code, gameSlug: r.game_slug, role: r.role === 'guest' ? 'guest' : 'host', hostUser: r.host_user, guestUser: r.guest_user,
    opponentId: r.opponent_id, opponentPseudo: r.opponent_pseudo, status: r.status, source: r.source,
  };
}
const toStatus = (r: NetSessionStatus): NetStatus => ({ status: r.status, session: r.session && netSession(r.session) });
/** A leaderboard line as the boards show it: ranked by its place, an empty text read as none. */
const toEntry = (r: LeaderboardLine, i: number): LeaderboardEntry => ({
  rank: i + 1, userId: r.user_id, pseudo: r.pseudo, nickname: r.nickname || null, avatar: r.avatar || null, city: r.city || null,
  country: r.country || null, game: r.game, bestScore: r.best_score, plays: r.plays, lastPlayed: r.last_played,
});

export const scoresApi = {
  async submit(game: string, score: number): Promise<ScoreSubmitResult> {
    const r = await typed.withToken('minigame_score_submit', { game, score });
    trackActivity(`minigame_score:${game}`);
    return {
      isNewBest: r.is_new_best, rank: r.rank, totalPlayers: r.total_players, isTop1: r.is_top1, gemsAwarded: r.gems_awarded,
      gemsBalance: r.gems_balance,
    };
  },
  async myRank(game: string): Promise<MyRank> {
    const r = await typed.withToken('minigame_my_rank', { game });
    return { rank: r.rank, bestScore: r.best_score, totalPlayers: r.total_players };
  },
  /** `game` undefined: the all-games list. */
  async leaderboard(game: string | undefined, scope: LeaderboardScope = { kind: 'world' }, limit = 50): Promise<LeaderboardEntry[]> {
    const args: LeaderboardArgs = { scope: scopeArg(scope), limit };
    if (game) args.game = game;
    return (await typed.call('minigame_leaderboard', args)).map(toEntry);
  },
  sessionStart: (game: string): Promise<number> => typed.withToken('minigame_session_start', { game }),
  sessionEnd: (sessionId: number, durationMs: number) =>
    typed.withToken('minigame_session_end', { sessionId, durationMs: Math.max(0, Math.round(durationMs)) }),
};

export const staffApi = {
  overview: () => typed.withToken('admin_minigame_overview'),
  clearScores: (game: string) => typed.withToken('admin_minigame_clear_scores', { game }),
  setEnabled: (game: string, enabled: boolean) => typed.withToken('admin_minigame_set_enabled', { game, enabled }),
  disabledList: (): Promise<string[]> => typed.call('minigame_disabled_list'),
};

export const netApi = {
  quickJoin: async (gameSlug: string) => toStatus(await typed.withToken('minigame_net_quick_join', { gameSlug })),
  status: async () => toStatus(await typed.withToken('minigame_net_status')),
  cancel: () => typed.withToken('minigame_net_cancel'),
  create: async (gameSlug: string) => netSession(await typed.withToken('minigame_net_create', { gameSlug })),
  joinCode: async (code: string) => netSession(await typed.withToken('minigame_net_join_code', { code })),
  push: (sessionId: number, payload: string) => typed.withToken('minigame_net_push', { sessionId, payload }),
  async pull(sessionId: number): Promise<NetPull> {
    const r = await typed.withToken('minigame_net_pull', { sessionId });
    return { session: netSession(r.session), opponentPayload: r.opponent_payload, opponentUpdatedAt: r.opponent_updated_at };
  },
  leave: (sessionId: number) => typed.withToken('minigame_net_leave', { sessionId }),
  async settleDuel(sessionId: number): Promise<DuelSettlement> {
    const r = await typed.withToken('minigame_duel_settle', { sessionId });
    return {
      settled: r.settled, stake: r.stake, loserPaid: r.loser_paid, quenzoTopup: r.quenzo_topup, loserBalance: r.loser_balance, winnerId: r.winner_id,
    };
  },
  rewardThemeAuthor: (sessionId: number, authorId: number) => typed.withToken('quiz_theme_creator_reward', { sessionId, authorId }),
};

// Rooms of the real-time party games. Every room game answers the same room
// and lobby records, with a few fields of its own (the shooter's teams and
// format, the bomb maze's biome); the screens read them as one shape.
export type RoomStatus = 'open' | 'playing' | 'done' | string;
export interface RoomInfo {
  id: number; code: string; hostUser: number; status: RoomStatus; isHost: boolean; memberCount: number;
  biome?: string; teamSize?: number; targetRounds?: number; countT?: number; countCt?: number;
}
export type Team = 'T' | 'CT';
export interface RoomMember { userId: number; pseudo: string; avatarUrl: string | null; isHost: boolean; team?: Team; seat?: number }
export interface RoomLobbyReply { room: RoomInfo; members: RoomMember[] }

const team = (v: string): Team => (v === 'CT' ? 'CT' : 'T');

/** The shooter's room record as the screens show it, with its team sizes and counts. */
export const toRoom = (r: Tac2dRoom): RoomInfo => ({
  id: r.id, code: r.code, hostUser: r.host_user, status: r.status, isHost: r.is_host, memberCount: r.member_count, teamSize: r.team_size,
  targetRounds: r.target_rounds, countT: r.count_t, countCt: r.count_ct,
});
const toMember = (r: Tac2dLobbyMember): RoomMember => ({ userId: r.user_id, pseudo: r.pseudo, avatarUrl: r.avatar_url || null, isHost: r.is_host, team: team(r.team) });
export const toLobby = (r: Tac2dLobby): RoomLobbyReply => ({ room: toRoom(r.room), members: r.members.map(toMember) });

type RoomRecord = BombixRoom | NitroRoom | RushRoom | KermesseRoom | GarticRoom;
type LobbyRecord = BombixLobby | NitroLobby | RushLobby | KermesseLobby | GarticLobby;

/** A room record as the screens show it (the bomb maze keeps its biome). */
export function roomInfo(r: RoomRecord): RoomInfo {
  const room: RoomInfo = { id: r.id, code: r.code, hostUser: r.host_user, status: r.status, isHost: r.is_host, memberCount: r.member_count };
  if ('biome' in r) room.biome = r.biome;
  return room;
}
/** A lobby record as the screens show it: an empty avatar is none. */
export function lobbyInfo(r: LobbyRecord): RoomLobbyReply {
  return {
    room: roomInfo(r.room),
    members: r.members.map((m) => ({ userId: m.user_id, pseudo: m.pseudo, avatarUrl: 'avatar_url' in m ? m.avatar_url || null : null, isHost: m.is_host, seat: m.seat })),
  };
}

/** The commands every room game has, by its prefix. */
export interface RoomApi {
  create(args?: Record<string, unknown>): Promise<RoomInfo>;
  join(code: string): Promise<RoomInfo>;
  joinRandom(): Promise<RoomInfo>;
  lobby(roomId: number): Promise<RoomLobbyReply>;
  start(roomId: number): Promise<RoomInfo>;
  leave(roomId: number): Promise<unknown>;
}

/** The room commands of a game bound with records, each reply read by its decoder. */
interface RoomCalls {
  create(): Promise<RoomRecord>;
  join(code: string): Promise<RoomRecord>;
  joinRandom(): Promise<RoomRecord>;
  lobby(roomId: number): Promise<LobbyRecord>;
  start(roomId: number): Promise<RoomRecord>;
  leave(roomId: number): Promise<null>;
}
function roomsOf(calls: RoomCalls): RoomApi {
  return {
    create: async () => roomInfo(await calls.create()),
    join: async (code) => roomInfo(await calls.join(code)),
    joinRandom: async () => roomInfo(await calls.joinRandom()),
    lobby: async (roomId) => lobbyInfo(await calls.lobby(roomId)),
    start: async (roomId) => roomInfo(await calls.start(roomId)),
    leave: (roomId) => calls.leave(roomId),
  };
}

export interface Rect { x: number; y: number; w: number; h: number }
export interface Point { x: number; y: number }
export interface Tac2dPlayer {
  userId: number; team: Team; pseudo: string; avatarUrl: string | null; x: number; y: number; angle: number; hp: number;
  dead: boolean; isMe: boolean; money: number; weapon: number;
}
export interface Tac2dBomb { x: number; y: number; state: 'carried' | 'planted' | 'defused' | 'exploded' | string; carried: boolean; progress: number; fuse: number }
export type { Tac2dWeapon };
export type Tac2dPhase = 'lobby' | 'buy' | 'live' | 'round_over' | 'match_over' | string;
export interface Tac2dState {
  room: RoomInfo; width: number; height: number; walls: Rect[]; players: Tac2dPlayer[]; bullets: Point[]; phase: Tac2dPhase;
  secondsLeft: number; round: number; scoreT: number; scoreCt: number; targetRounds: number; roundWinner: Team | null;
  matchWinner: Team | null; myMoney: number; myWeapon: number; weapons: Tac2dWeapon[]; bomb: Tac2dBomb | null; bombSites: Rect[];
  started: boolean;
}
export interface Tac2dInput { dx: number; dy: number; angle: number; shoot: boolean; plant: boolean; defuse: boolean }

// A float the back end could not write travels as null (the rules never make one).
const f = (v: number | null, d = 0) => v ?? d;
const toRect = (r: Tac2dWall): Rect => ({ x: f(r.x), y: f(r.y), w: f(r.w), h: f(r.h) });
const toPoint = (r: Tac2dBullet): Point => ({ x: f(r.x), y: f(r.y) });
const optTeam = (v: string | null): Team | null => (v === 'T' || v === 'CT' ? v : null);
const toTac2dPlayer = (r: Tac2dPlayerRecord): Tac2dPlayer => ({
  userId: r.user_id, team: team(r.team), pseudo: r.pseudo, avatarUrl: r.avatar_url || null, x: f(r.x), y: f(r.y), angle: f(r.angle), hp: r.hp,
  dead: r.dead, isMe: r.is_me, money: r.money, weapon: r.weapon,
});
const toBomb = (r: Tac2dBombRecord): Tac2dBomb => ({
  x: f(r.x), y: f(r.y), state: r.state, carried: r.carried, progress: f(r.progress), fuse: f(r.fuse),
});
/** The match record as the screens read it. */
export const toTac2dState = (r: Tac2dStateRecord): Tac2dState => ({
  room: toRoom(r.room), width: f(r.width, 480), height: f(r.height, 360), walls: r.walls.map(toRect), players: r.players.map(toTac2dPlayer),
  bullets: r.bullets.map(toPoint), phase: r.phase, secondsLeft: f(r.seconds_left), round: r.round, scoreT: r.score_t, scoreCt: r.score_ct,
  targetRounds: r.target_rounds, roundWinner: optTeam(r.round_winner), matchWinner: optTeam(r.match_winner), myMoney: r.my_money,
  myWeapon: r.my_weapon, weapons: r.weapons.map((w) => ({ id: w.id, name: w.name, price: w.price, damage: w.damage })),
  bomb: r.bomb && toBomb(r.bomb), bombSites: r.bomb_sites.map(toRect), started: r.started,
});

/** A size the lobby's menu chose: a number, or null for the back end's default. */
const size = (v: unknown): number | null | undefined => (v === null || typeof v === 'number' ? v : undefined);
const tac2dRooms: RoomApi = {
  create: async (args) => toRoom(await typed.withToken('tac2d_create', { teamSize: size(args?.teamSize), targetRounds: size(args?.targetRounds) })),
  join: async (code) => toRoom(await typed.withToken('tac2d_join', { code })),
  joinRandom: async () => toRoom(await typed.withToken('tac2d_join_random')),
  lobby: async (roomId) => toLobby(await typed.withToken('tac2d_lobby', { roomId })),
  start: async (roomId) => toRoom(await typed.withToken('tac2d_start', { roomId })),
  leave: (roomId) => typed.withToken('tac2d_leave', { roomId }),
};
export const tac2dApi = {
  ...tac2dRooms,
  /** `teamSize` and `targetRounds` null leave the back end's defaults. */
  createRoom: (teamSize: number | null, targetRounds: number | null) => tac2dRooms.create({ teamSize, targetRounds }),
  setTeam: async (roomId: number, team: Team) => toLobby(await typed.withToken('tac2d_set_team', { roomId, team })),
  state: async (roomId: number) => toTac2dState(await typed.withToken('tac2d_state', { roomId })),
  input: (roomId: number, input: Tac2dInput) => typed.withToken('tac2d_input', { roomId, ...input }),
  buy: (roomId: number, weapon: number) => typed.withToken('tac2d_buy', { roomId, weapon }),
};

export type BombixDir = 'up' | 'down' | 'left' | 'right' | 'none';
export type PowerUpKind = 'bomb' | 'fire' | 'speed' | 'kick' | 'shield' | 'pierce' | string;
export interface BombixPlayer {
  seat: number; userId: number; pseudo: string; avatarUrl: string | null; x: number; y: number; alive: boolean; hidden: boolean;
  range: number; maxBombs: number; speed: number; canKick: boolean; pierce: boolean; shield: boolean;
}
export interface BombixState {
  room: RoomInfo; width: number; height: number; grid: string[]; players: BombixPlayer[]; bombs: Point[]; explosions: Point[];
  powerups: (Point & { kind: PowerUpKind })[]; mySeat: number; finished: boolean; winnerSeat: number | null;
}
/** The bomb maze's state record as the match screen draws it (an empty avatar is none). */
export function bombixState(r: BombixStateRecord): BombixState {
  return {
    room: roomInfo(r.room), width: r.width, height: r.height, grid: r.grid,
    players: r.players.map((p) => ({
      seat: p.seat, userId: p.user_id, pseudo: p.pseudo, avatarUrl: p.avatar_url || null, x: p.x, y: p.y, alive: p.alive, hidden: p.hidden,
      range: p.range, maxBombs: p.max_bombs, speed: p.speed, canKick: p.can_kick, pierce: p.pierce, shield: p.shield,
    })),
    bombs: r.bombs, explosions: r.explosions, powerups: r.powerups, mySeat: r.my_seat, finished: r.finished, winnerSeat: r.winner_seat,
  };
}

export const bombixApi = {
  ...roomsOf({
    create: () => typed.withToken('bombix_create'),
    join: (code) => typed.withToken('bombix_join', { code }),
    joinRandom: () => typed.withToken('bombix_join_random'),
    lobby: (roomId) => typed.withToken('bombix_lobby', { roomId }),
    start: (roomId) => typed.withToken('bombix_start', { roomId }),
    leave: (roomId) => typed.withToken('bombix_leave', { roomId }),
  }),
  setMap: async (roomId: number, biome: string) => roomInfo(await typed.withToken('bombix_set_map', { roomId, biome })),
  state: async (roomId: number) => bombixState(await typed.withToken('bombix_state', { roomId })),
  input: (roomId: number, dir: BombixDir, dropBomb: boolean) => typed.withToken('bombix_input', { roomId, dir, dropBomb }),
};

// The kart race: the standard track and the cars as the host's process last
// stepped them. `rank` stays 0 until a car is ranked.
export interface NitroTrack {
  width: number; height: number; radius: number; roadHalf: number; margin: number; laps: number; startX: number; startY: number;
  checkpoints: Point[];
}
export interface NitroCar {
  seat: number; userId: number; pseudo: string; avatarUrl: string | null; x: number; y: number; angle: number; speed: number;
  lap: number; nextCp: number; finished: boolean; rank: number;
}
export interface NitroState { room: RoomInfo; track: NitroTrack; cars: NitroCar[]; mySeat: number; countdown: number; finished: boolean }
/** Throttle and steering, each −1, 0 or 1. */
export interface NitroInput { accel: number; steer: number }

// A measure the back end could not write (not finite) arrives as null: it
// is drawn as 0.
const measure = (v: number | null): number => v ?? 0;

/** The kart race's state record as the match screen draws it (an empty avatar is none). */
export function nitroState(r: NitroStateRecord): NitroState {
  const t = r.track;
  return {
    room: roomInfo(r.room),
    track: {
      width: measure(t.width), height: measure(t.height), radius: measure(t.radius), roadHalf: measure(t.road_half), margin: measure(t.margin),
      laps: t.laps, startX: measure(t.start_x), startY: measure(t.start_y), checkpoints: t.checkpoints.map((c) => ({ x: measure(c.x), y: measure(c.y) })),
    },
    cars: r.cars.map((c) => ({
      seat: c.seat, userId: c.user_id, pseudo: c.pseudo, avatarUrl: c.avatar_url || null, x: measure(c.x), y: measure(c.y), angle: measure(c.angle),
      speed: measure(c.speed), lap: c.lap, nextCp: c.next_cp, finished: c.finished, rank: c.rank,
    })),
    mySeat: r.my_seat, countdown: measure(r.countdown), finished: r.finished,
  };
}

export const nitroApi = {
  ...roomsOf({
    create: () => typed.withToken('nitro_create'),
    join: (code) => typed.withToken('nitro_join', { code }),
    joinRandom: () => typed.withToken('nitro_join_random'),
    lobby: (roomId) => typed.withToken('nitro_lobby', { roomId }),
    start: (roomId) => typed.withToken('nitro_start', { roomId }),
    leave: (roomId) => typed.withToken('nitro_leave', { roomId }),
  }),
  state: async (roomId: number) => nitroState(await typed.withToken('nitro_state', { roomId })),
  input: (roomId: number, input: NitroInput) => typed.withToken('nitro_input', { roomId, accel: input.accel, steer: input.steer }),
};

// The energy race: a grid of cells, the players' banked `score` and the
// `carried` energy, shown only where `revealed` says so.
export type RushDir = BombixDir;
export type RushPhase = 'collecte' | 'confrontation' | 'surcharge' | string;
export interface RushPlayer {
  seat: number; userId: number; pseudo: string; avatarUrl: string | null; x: number; y: number; connected: boolean; score: number;
  carried: number; revealed: boolean;
}
export type { RushFragment, RushStation };
export interface RushState {
  room: RoomInfo; width: number; height: number; mySeat: number; phase: RushPhase; elapsedSecs: number; remainingSecs: number;
  revealActive: boolean; players: RushPlayer[]; fragments: RushFragment[]; stations: RushStation[]; finished: boolean;
  winnerSeat: number | null;
}

/** The energy race's state record as the match screen draws it (an empty avatar is none). */
export function rushState(r: RushStateRecord): RushState {
  return {
    room: roomInfo(r.room), width: r.width, height: r.height, mySeat: r.my_seat, phase: r.phase, elapsedSecs: r.elapsed_secs,
    remainingSecs: r.remaining_secs, revealActive: r.reveal_active,
    players: r.players.map((p) => ({
      seat: p.seat, userId: p.user_id, pseudo: p.pseudo, avatarUrl: p.avatar_url || null, x: p.x, y: p.y, connected: p.connected, score: p.score,
      carried: p.carried, revealed: p.revealed,
    })),
    fragments: r.fragments, stations: r.stations, finished: r.finished, winnerSeat: r.winner_seat,
  };
}

export const rushApi = {
  ...roomsOf({
    create: () => typed.withToken('rush_create'),
    join: (code) => typed.withToken('rush_join', { code }),
    joinRandom: () => typed.withToken('rush_join_random'),
    lobby: (roomId) => typed.withToken('rush_lobby', { roomId }),
    start: (roomId) => typed.withToken('rush_start', { roomId }),
    leave: (roomId) => typed.withToken('rush_leave', { roomId }),
  }),
  state: async (roomId: number) => rushState(await typed.withToken('rush_state', { roomId })),
  input: (roomId: number, dir: RushDir) => typed.withToken('rush_input', { roomId, dir }),
};

// The board game: a ring of cells, one die roll per turn, the whole game held
// by the back end; a roll answers the new state.
export type KermesseCellKind = 'start' | 'coin_plus' | 'coin_minus' | 'star' | 'event' | string;
export interface KermesseCell { index: number; kind: KermesseCellKind }
export interface KermessePlayer {
  seat: number; userId: number; pseudo: string; avatarUrl: string | null; position: number; coins: number; stars: number;
}
export interface KermesseState {
  room: RoomInfo; board: KermesseCell[]; players: KermessePlayer[]; currentTurnSeat: number; round: number; maxRounds: number;
  status: 'playing' | 'done' | string; lastRoll: number | null; lastEventText: string; winnerSeat: number | null; mySeat: number;
}
/** The board game's state record as the match screen draws it (an empty avatar is none). */
export function kermesseState(r: KermesseStateRecord): KermesseState {
  return {
    room: roomInfo(r.room), board: r.board,
    players: r.players.map((p) => ({
      seat: p.seat, userId: p.user_id, pseudo: p.pseudo, avatarUrl: p.avatar_url || null, position: p.position, coins: p.coins, stars: p.stars,
    })),
    currentTurnSeat: r.current_turn_seat, round: r.round, maxRounds: r.max_rounds, status: r.status, lastRoll: r.last_roll,
    lastEventText: r.last_event_text, winnerSeat: r.winner_seat, mySeat: r.my_seat,
  };
}

export const kermesseApi = {
  ...roomsOf({
    create: () => typed.withToken('kermesse_create'),
    join: (code) => typed.withToken('kermesse_join', { code }),
    joinRandom: () => typed.withToken('kermesse_join_random'),
    lobby: (roomId) => typed.withToken('kermesse_lobby', { roomId }),
    start: (roomId) => typed.withToken('kermesse_start', { roomId }),
    leave: (roomId) => typed.withToken('kermesse_leave', { roomId }),
  }),
  state: async (roomId: number) => kermesseState(await typed.withToken('kermesse_state', { roomId })),
  roll: async (roomId: number) => kermesseState(await typed.withToken('kermesse_roll', { roomId })),
};

// The drawing chain: every album passes from seat to seat, a sentence on even
// rounds and a drawing of the previous sentence on odd ones. Drawings travel
// as PNG data addresses.
export type GarticKind = 'text' | 'image';
const garticKind = (v: string): GarticKind => (v === 'image' ? 'image' : 'text');
export interface GarticAssignment {
  album: number; step: number; kind: GarticKind; submitted: boolean; prevContent: string | null; prevKind: GarticKind | null;
  prevAuthor: string | null;
}
export interface GarticState {
  room: RoomInfo; round: number; totalRounds: number; assignment: GarticAssignment | null; submitted: number; total: number;
}
export interface GarticStep { step: number; kind: GarticKind; content: string; authorPseudo: string }
export interface GarticAlbum { album: number; ownerPseudo: string; steps: GarticStep[] }

/** The drawing chain's state record as the match screen shows it: the round
 *  from the room, a kind other than a drawing read as a sentence. */
export function garticState(r: GarticStateRecord): GarticState {
  const a = r.assignment;
  return {
    room: roomInfo(r.room), round: r.room.round, totalRounds: r.room.total_rounds,
    assignment: a && {
      album: a.album, step: a.step, kind: garticKind(a.kind), submitted: a.submitted, prevContent: a.prev_content,
      prevKind: a.prev_kind === null ? null : garticKind(a.prev_kind), prevAuthor: a.prev_author,
    },
    submitted: r.submitted, total: r.total,
  };
}
/** The albums record as the end screen shows it. */
export function garticAlbums(r: GarticAlbums): GarticAlbum[] {
  return r.albums.map((a) => ({
    album: a.album, ownerPseudo: a.owner_pseudo,
    steps: a.steps.map((s) => ({ step: s.step, kind: garticKind(s.kind), content: s.content, authorPseudo: s.author_pseudo })),
  }));
}

export const garticApi = {
  ...roomsOf({
    create: () => typed.withToken('gartic_create'),
    join: (code) => typed.withToken('gartic_join', { code }),
    joinRandom: () => typed.withToken('gartic_join_random'),
    lobby: (roomId) => typed.withToken('gartic_lobby', { roomId }),
    start: (roomId) => typed.withToken('gartic_start', { roomId }),
    leave: (roomId) => typed.withToken('gartic_leave', { roomId }),
  }),
  state: async (roomId: number) => garticState(await typed.withToken('gartic_state', { roomId })),
  submit: async (roomId: number, content: string) => garticState(await typed.withToken('gartic_submit', { roomId, content })),
  albums: async (roomId: number) => garticAlbums(await typed.withToken('gartic_albums', { roomId })),
};

// The football manager: leagues joined by code, clubs with generated squads,
// match days simulated by the back end, transfers and the stadium. Money is
// in integer cents everywhere.
export interface KopaLeague {
  id: number; code: string; hostUser: number; name: string; status: 'open' | 'running' | string; seasonNo: number; maxClubs: number;
  isHost: boolean; clubCount: number;
}
export interface KopaClub {
  id: number; leagueId: number; userId: number; manager: string; avatarUrl: string | null; name: string; stadiumLevel: number;
  budgetCents: number; ticketPriceCents: number; fanHappiness: number; boardConfidence: number; formation: string; isMe: boolean;
}
export type KopaPosition = 'GK' | 'DEF' | 'MID' | 'ATT' | string;
export interface KopaPlayer {
  id: number; clubId: number; name: string; position: KopaPosition; rating: number; age: number; wageCents: number; morale: number;
  contractSeasonsLeft: number; forSale: boolean; askingPriceCents: number;
}
export interface KopaLobby { league: KopaLeague; clubs: KopaClub[] }
export interface KopaNextFixture {
  id: number; roundNo: number; homeClubId: number; awayClubId: number; homeName: string; awayName: string; isHome: boolean; status: string;
}
export interface KopaMyClub { club: KopaClub; players: KopaPlayer[]; wageTotalCents: number; squadRating: number; nextFixture: KopaNextFixture | null }
export interface KopaListing { player: KopaPlayer; clubId: number; clubName: string; manager: string; avatarUrl: string | null; alreadyOffered: boolean }
export interface KopaIncomingOffer {
  transferId: number; playerId: number; playerName: string; position: KopaPosition; rating: number; feeCents: number; buyerClubId: number;
  buyerClubName: string; buyerManager: string;
}
export interface KopaMarket { myClubId: number; budgetCents: number; listings: KopaListing[]; mySquad: KopaPlayer[]; incomingOffers: KopaIncomingOffer[] }
export interface KopaFixture {
  id: number; roundNo: number; homeClubId: number; awayClubId: number; homeName: string; awayName: string;
  status: 'scheduled' | 'played' | 'forfeit' | string; homeGoals: number; awayGoals: number; played: boolean;
}
export interface KopaStanding {
  rank: number; clubId: number; clubName: string; isMe: boolean; played: number; wins: number; draws: number; losses: number;
  goalsFor: number; goalsAgainst: number; goalDiff: number; points: number;
}
export interface KopaEvent { minute: number; kind: 'goal' | 'card' | string; clubId: number; playerId: number | null; label: string }
export interface KopaReplay { fixture: KopaFixture; events: KopaEvent[] }
export interface KopaLedgerRow { id: number; deltaCents: number; reason: string; balanceAfter: number; createdAt: string }
export interface KopaFinances { club: KopaClub; capacity: number; maxLevel: number; nextUpgradeCostCents: number | null; ledger: KopaLedgerRow[] }
export interface KopaSeasonStart { league: KopaLeague; fixturesMade: number; rounds: number }
export interface KopaPlayDue { roundNo: number; played: number; forfeits: number; remainingRounds: number }
export interface KopaSeasonClose {
  championClubId: number; championName: string; gemsAwarded: number; newSeasonNo: number; releasedPlayers: number; fixturesMade: number;
}

/** The records as the screens read them (camelCase; an empty avatar text read as none). */
export const toKopaLeague = (r: KopaLeagueDTO): KopaLeague => ({
  id: r.id, code: r.code, hostUser: r.host_user, name: r.name, status: r.status, seasonNo: r.season_no, maxClubs: r.max_clubs, isHost: r.is_host,
  clubCount: r.club_count,
});
export const toKopaClub = (r: KopaClubDTO): KopaClub => ({
  id: r.id, leagueId: r.league_id, userId: r.user_id, manager: r.manager, avatarUrl: r.avatar_url || null, name: r.name, stadiumLevel: r.stadium_level,
  budgetCents: r.budget_cents, ticketPriceCents: r.ticket_price_cents, fanHappiness: r.fan_happiness, boardConfidence: r.board_confidence,
  formation: r.formation, isMe: r.is_me,
});
export const toKopaPlayer = (r: KopaPlayerDTO): KopaPlayer => ({
  id: r.id, clubId: r.club_id, name: r.name, position: r.position, rating: r.rating, age: r.age, wageCents: r.wage_cents, morale: r.morale,
  contractSeasonsLeft: r.contract_seasons_left, forSale: r.for_sale, askingPriceCents: r.asking_price_cents,
});
export const toKopaLobby = (r: KopaLobbyDTO): KopaLobby => ({ league: toKopaLeague(r.league), clubs: r.clubs.map(toKopaClub) });
const toKopaNextFixture = (r: KopaNextFixtureDTO): KopaNextFixture => ({
  id: r.id, roundNo: r.round_no, homeClubId: r.home_club_id, awayClubId: r.away_club_id, homeName: r.home_name, awayName: r.away_name,
  isHome: r.is_home, status: r.status,
});
export const toKopaMyClub = (r: KopaMyClubDTO): KopaMyClub => ({
  club: toKopaClub(r.club), players: r.players.map(toKopaPlayer), wageTotalCents: r.wage_total_cents, squadRating: r.squad_rating,
  nextFixture: r.next_fixture && toKopaNextFixture(r.next_fixture),
});
const toKopaListing = (l: KopaMarketListingDTO): KopaListing => ({
  player: toKopaPlayer(l.player), clubId: l.club_id, clubName: l.club_name, manager: l.manager, avatarUrl: l.avatar_url || null,
  alreadyOffered: l.already_offered,
});
const toKopaIncomingOffer = (o: KopaIncomingOfferDTO): KopaIncomingOffer => ({
  transferId: o.transfer_id, playerId: o.player_id, playerName: o.player_name, position: o.position, rating: o.rating, feeCents: o.fee_cents,
  buyerClubId: o.buyer_club_id, buyerClubName: o.buyer_club_name, buyerManager: o.buyer_manager,
});
export const toKopaMarket = (r: KopaTransferMarketDTO): KopaMarket => ({
  myClubId: r.my_club_id, budgetCents: r.budget_cents, listings: r.listings.map(toKopaListing), mySquad: r.my_squad.map(toKopaPlayer),
  incomingOffers: r.incoming_offers.map(toKopaIncomingOffer),
});
export const toKopaFixture = (r: KopaFixtureDTO): KopaFixture => ({
  id: r.id, roundNo: r.round_no, homeClubId: r.home_club_id, awayClubId: r.away_club_id, homeName: r.home_name, awayName: r.away_name,
  status: r.status, homeGoals: r.home_goals, awayGoals: r.away_goals, played: r.played,
});
const toKopaStanding = (r: KopaStandingRow): KopaStanding => ({
  rank: r.rank, clubId: r.club_id, clubName: r.club_name, isMe: r.is_me, played: r.played, wins: r.wins, draws: r.draws, losses: r.losses,
  goalsFor: r.goals_for, goalsAgainst: r.goals_against, goalDiff: r.goal_diff, points: r.points,
});
const toKopaEvent = (e: KopaMatchEventDTO): KopaEvent => ({ minute: e.minute, kind: e.kind, clubId: e.club_id, playerId: e.player_id, label: e.label });
export const toKopaReplay = (r: KopaMatchReplayDTO): KopaReplay => ({ fixture: toKopaFixture(r.fixture), events: r.events.map(toKopaEvent) });
const toKopaLedgerRow = (l: KopaLedgerRowDTO): KopaLedgerRow => ({
  id: l.id, deltaCents: l.delta_cents, reason: l.reason, balanceAfter: l.balance_after, createdAt: l.created_at,
});
export const toKopaFinances = (r: KopaFinancesDTO): KopaFinances => ({
  club: toKopaClub(r.club), capacity: r.capacity, maxLevel: r.max_level, nextUpgradeCostCents: r.next_upgrade_cost_cents,
  ledger: r.ledger.map(toKopaLedgerRow),
});

export const kopaApi = {
  createLeague: async (name: string, maxClubs: number) => toKopaLeague(await typed.withToken('kopa_create_league', { name, maxClubs })),
  joinLeague: async (code: string, clubName: string) => toKopaClub(await typed.withToken('kopa_join_league', { code, clubName })),
  joinRandom: async (clubName: string) => toKopaClub(await typed.withToken('kopa_join_random', { clubName })),
  lobby: async (leagueId: number) => toKopaLobby(await typed.withToken('kopa_lobby', { leagueId })),
  startSeason: async (leagueId: number): Promise<KopaSeasonStart> => {
    const r = await typed.withToken('kopa_start_season', { leagueId });
    return { league: toKopaLeague(r.league), fixturesMade: r.fixtures_made, rounds: r.rounds };
  },
  myClub: async (leagueId: number) => toKopaMyClub(await typed.withToken('kopa_my_club', { leagueId })),
  renameClub: async (clubId: number, name: string) => toKopaClub(await typed.withToken('kopa_rename_club', { clubId, name })),
  renamePlayer: async (playerId: number, name: string) => toKopaPlayer(await typed.withToken('kopa_rename_player', { playerId, name })),
  setFormation: async (clubId: number, formation: string) => toKopaClub(await typed.withToken('kopa_set_formation', { clubId, formation })),
  setPlayerWage: async (playerId: number, wageCents: number) => toKopaPlayer(await typed.withToken('kopa_set_player_wage', { playerId, wageCents })),
  market: async (leagueId: number) => toKopaMarket(await typed.withToken('kopa_transfer_market', { leagueId })),
  listPlayer: async (playerId: number, askingPriceCents: number, forSale: boolean) =>
    toKopaMarket(await typed.withToken('kopa_list_player', { playerId, askingPriceCents, forSale })),
  makeOffer: async (playerId: number, feeCents: number) => toKopaMarket(await typed.withToken('kopa_make_offer', { playerId, feeCents })),
  respondOffer: async (transferId: number, accept: boolean) => toKopaMarket(await typed.withToken('kopa_respond_offer', { transferId, accept })),
  fixtures: async (leagueId: number, seasonNo: number | null = null) =>
    (await typed.withToken('kopa_fixtures', { leagueId, seasonNo })).map(toKopaFixture),
  standings: async (leagueId: number, seasonNo: number | null = null) =>
    (await typed.withToken('kopa_standings', { leagueId, seasonNo })).map(toKopaStanding),
  playDue: async (leagueId: number): Promise<KopaPlayDue> => {
    const r = await typed.withToken('kopa_play_due_matches', { leagueId });
    return { roundNo: r.round_no, played: r.played, forfeits: r.forfeits, remainingRounds: r.remaining_rounds };
  },
  advanceSeason: async (leagueId: number): Promise<KopaSeasonClose> => {
    const r = await typed.withToken('kopa_advance_season', { leagueId });
    return {
      championClubId: r.champion_club_id, championName: r.champion_name, gemsAwarded: r.gems_awarded, newSeasonNo: r.new_season_no,
      releasedPlayers: r.released_players, fixturesMade: r.fixtures_made,
    };
  },
  replay: async (fixtureId: number) => toKopaReplay(await typed.withToken('kopa_match_replay', { fixtureId })),
  finances: async (leagueId: number) => toKopaFinances(await typed.withToken('kopa_finances', { leagueId })),
  setTicketPrice: async (clubId: number, priceCents: number) => toKopaFinances(await typed.withToken('kopa_set_ticket_price', { clubId, priceCents })),
  upgradeStadium: async (clubId: number) => toKopaFinances(await typed.withToken('kopa_upgrade_stadium', { clubId })),
};
