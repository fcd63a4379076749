// Commands of the competition area.
import { shellApi } from '../shell/api';
import { COMPETITION_REPLY_DECODERS, type CompetitionCommandTypes, type QuestActivateInput, type TeamHistoryArgs } from '../generated/competition.records';
import { typedCommandsOf } from '../shell/bridge/calls';

const typed = typedCommandsOf<CompetitionCommandTypes>(COMPETITION_REPLY_DECODERS);

export const questsApi = {
  /** The day's slots of a city (made by the back end when missing). */
  citySlots: (city: string, country: string) => typed.withToken('quest_slots_list_city', { input: { country, city } }),
  countrySlots: (country: string) => typed.withToken('quest_slots_list_country', { input: { country } }),
  claim: (uid: string) => typed.withToken('quest_slots_claim', { uid }),
  release: (uid: string) => typed.withToken('quest_slots_release', { uid }),
  progress: (uid: string, step: number, progressTotal: number | null) => typed.withToken('quest_slots_progress', { uid, step, progressTotal }),
  myActive: () => typed.withToken('quest_slots_my_active'),
};

/** What a personal quest is made of when it is taken from a list. */
export type QuestInput = Omit<QuestActivateInput, 'progressTotal'>;

export const personalQuestsApi = {
  listActive: () => typed.withToken('quests_list_active'),
  activate: (q: QuestInput) => typed.withToken('quests_activate', { input: { ...q, progressTotal: 1 } }),
  cancel: (uid: string) => typed.withToken('quests_cancel', { uid }),
  progress: (uid: string, step: number, progressTotal: number) => typed.withToken('quests_progress', { uid, step, progressTotal }),
};

export const scoreboardApi = {
  tesseract: () => typed.call('ocr_check_tesseract'),
  /** A screenshot of the screen; answers the image's path. */
  capture: () => shellApi.captureScreenshot(),
  read: (imagePath: string, game: string) => typed.call('ocr_scoreboard', { imagePath, game }),
};

/** Which team matches a history read covers; an absent filter is sent as null. */
export type TeamMatchFilter = TeamHistoryArgs;

export const teamMatchesApi = {
  /** Team matches, newest first. Failures are the caller's to show. */
  history: (f: TeamMatchFilter) =>
    typed.withToken('mm_team_match_history', { userId: f.userId ?? null, groupId: f.groupId ?? null, gameSlug: f.gameSlug ?? null, limit: f.limit ?? null }),
};

export const gameStatsApi = {
  ratings: (gameSlug: string) => typed.withToken('matchmaking_ratings_get', { gameSlug }),
  teamMatch: (matchId: number) => typed.withToken('mm_team_match_get', { matchId }),
  palmares: () => typed.withToken('tournament_v1_palmares_get', { userId: null }),
  rlUserStats: () => typed.withToken('matchmaking_rl_user_stats'),
};
