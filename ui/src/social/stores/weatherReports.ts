// Community weather reports of the weather screen: kept on this device only,
// at most 50, newest first, with this device's vote on each.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { interfaceLocale, timeAgo } from '../../shell/i18n/time';

export type Vote = 'like' | 'dislike';
export interface WeatherReport {
  id: string;
  city: string;
  temperature: number;
  feelsLike: number;
  humidity: number;
  windSpeed: number;
  uvIndex: number;
  weatherCode: number;
  period: string;
  notes: string;
  author: string;
  photoBase64: string | null;
  submittedAt: number;
  likeCount: number;
  dislikeCount: number;
}
export type ReportDraft = Omit<WeatherReport, 'id' | 'submittedAt' | 'likeCount' | 'dislikeCount'>;

export const MAX_REPORTS = 50;
export const REPORT_CODES = [0, 1, 2, 3, 45, 51, 61, 63, 65, 71, 80, 81, 95] as const;
export const REPORT_PERIODS = ['Toute la journée', 'Nuit (0h-6h)', 'Matin (6h-12h)', 'Après-midi (12h-18h)', 'Soir (18h-24h)'] as const;

/** Voting the same way twice removes the vote; the other way moves it. */
export function applyVote(report: WeatherReport, previous: Vote | undefined, vote: Vote): { report: WeatherReport; vote: Vote | undefined } {
  const count = (r: WeatherReport, v: Vote, d: number) =>
    v === 'like' ? { ...r, likeCount: Math.max(0, r.likeCount + d) } : { ...r, dislikeCount: Math.max(0, r.dislikeCount + d) };
  let next = previous ? count(report, previous, -1) : report;
  if (previous === vote) return { report: next, vote: undefined };
  next = count(next, vote, 1);
  return { report: next, vote };
}

/** An author's reliability in percent over all his reports, or null without votes. */
export function reliability(reports: readonly WeatherReport[], author: string): number | null {
  let likes = 0;
  let dislikes = 0;
  for (const r of reports) {
    if (r.author !== author) continue;
    likes += r.likeCount;
    dislikes += r.dislikeCount;
  }
  return likes + dislikes === 0 ? null : Math.round((likes / (likes + dislikes)) * 100);
}

/** "À l’instant", then minutes, hours and days ago in the interface
 *  language, as the start of a line. */
export function relativeTime(at: number, now = Date.now()): string {
  const text = timeAgo(at, { now, dateAfterDays: Infinity });
  return text.charAt(0).toLocaleUpperCase(interfaceLocale()) + text.slice(1);
}

/** The colour of a UV index: green, yellow, orange, red, violet. */
export function uvColour(uv: number): string {
  if (uv <= 2) return '#3fbf5f';
  if (uv <= 5) return '#f2d12e';
  if (uv <= 7) return '#f28c28';
  if (uv <= 10) return '#e5383b';
  return '#9b5de5';
}

interface ReportsState {
  reports: WeatherReport[];
  userVotes: Record<string, Vote>;
  actions: {
    submit(draft: ReportDraft, now?: number): WeatherReport;
    vote(id: string, vote: Vote): void;
    remove(id: string): void;
  };
}

export const useWeatherReportsStore = create<ReportsState>()(
  persist(
    (set, get) => ({
      reports: [],
      userVotes: {},
      actions: {
        submit: (draft, now = Date.now()) => {
          const report: WeatherReport = { ...draft, id: `report-${now}`, submittedAt: now, likeCount: 0, dislikeCount: 0 };
          set({ reports: [report, ...get().reports.filter((r) => r.id !== report.id)].slice(0, MAX_REPORTS) });
          return report;
        },
        vote: (id, vote) => {
          const { reports, userVotes } = get();
          const target = reports.find((r) => r.id === id);
          if (!target) return;
          const next = applyVote(target, userVotes[id], vote);
          const votes = { ...userVotes };
          if (next.vote) votes[id] = next.vote;
          else delete votes[id];
          set({ reports: reports.map((r) => (r.id === id ? next.report : r)), userVotes: votes });
        },
        remove: (id) => {
          const votes = { ...get().userVotes };
          delete votes[id];
          set({ reports: get().reports.filter((r) => r.id !== id), userVotes: votes });
        },
      },
    }),
    persisted('quenzo-weather-reports', 0, (s) => ({ reports: s.reports, userVotes: s.userVotes })),
  ),
);
