// The game the user is playing and what the shell last read of it: the
// scoreboards taken from the screen and the block-game log's counters. Not
// kept: every launch starts empty. The game statistics screens and the
// automatic highlights read it.
import { create } from 'zustand';

export type CaptureStatus = 'idle' | 'capturing' | 'processing' | 'done' | 'error';
export interface Cs2ScoreRow { rawText: string; kills: number; assists: number; deaths: number; score: number | null }
export interface RlScoreRow { rawText: string; playerName: string; score: number; goals: number; assists: number; saves: number; shots: number; demos: number }
export interface CapturedScoreboard<Row> { capturedAt: number; imagePath: string; rows: Row[]; rawText: string }
/** The block-game log's counters as last read. */
export interface BlockGameLog { advancements: number; [counter: string]: unknown }

interface GameActivityState {
  activeGame: string | null;
  cs2: unknown;
  minecraft: unknown;
  rocketLeague: unknown;
  lastScoreboard: CapturedScoreboard<Cs2ScoreRow> | null;
  scoreboardCaptureStatus: CaptureStatus;
  rlLastScoreboard: CapturedScoreboard<RlScoreRow> | null;
  rlScoreboardStatus: CaptureStatus;
  mcLog: BlockGameLog | null;
  mcLogStatus: CaptureStatus;
  mcLogError: string | null;
  actions: {
    setActiveGame(slug: string | null): void;
    /** Storing a scoreboard marks its capture done. */
    setScoreboard(s: CapturedScoreboard<Cs2ScoreRow>): void;
    setRlScoreboard(s: CapturedScoreboard<RlScoreRow>): void;
    setMcLog(log: BlockGameLog | null, error?: string | null): void;
    reset(): void;
  };
}

const empty = () => ({
  activeGame: null,
  cs2: null,
  minecraft: null,
  rocketLeague: null,
  lastScoreboard: null,
  scoreboardCaptureStatus: 'idle' as CaptureStatus,
  rlLastScoreboard: null,
  rlScoreboardStatus: 'idle' as CaptureStatus,
  mcLog: null,
  mcLogStatus: 'idle' as CaptureStatus,
  mcLogError: null,
});

export const useGameActivityStore = create<GameActivityState>()((set) => ({
  ...empty(),
  actions: {
    setActiveGame: (activeGame) => set({ activeGame }),
    setScoreboard: (lastScoreboard) => set({ lastScoreboard, scoreboardCaptureStatus: 'done' }),
    setRlScoreboard: (rlLastScoreboard) => set({ rlLastScoreboard, rlScoreboardStatus: 'done' }),
    setMcLog: (mcLog, error = null) => set({ mcLog, mcLogStatus: error ? 'error' : 'done', mcLogError: error }),
    reset: () => set(empty()),
  },
}));
