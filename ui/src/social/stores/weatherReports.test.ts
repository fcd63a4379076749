import { describe, expect, it } from 'vitest';
import { applyVote, relativeTime, reliability, useWeatherReportsStore, type WeatherReport } from './weatherReports';

const report = (id: string, author: string, likeCount = 0, dislikeCount = 0): WeatherReport => ({
  id, city: 'Lyon', temperature: 20, feelsLike: 19, humidity: 50, windSpeed: 10, uvIndex: 3, weatherCode: 0,
  period: 'Toute la journée', notes: '', author, photoBase64: null, submittedAt: 0, likeCount, dislikeCount,
});

describe('community weather reports', () => {
  it.each([
    [undefined, 'like', 1, 0, 'like'],
    ['like', 'like', 0, 0, undefined],
    ['like', 'dislike', 0, 1, 'dislike'],
    ['dislike', 'dislike', 0, 0, undefined],
  ] as const)('previous %s, vote %s', (previous, vote, likes, dislikes, kept) => {
    const start = report('r', 'a', previous === 'like' ? 1 : 0, previous === 'dislike' ? 1 : 0);
    const next = applyVote(start, previous, vote);
    expect([next.report.likeCount, next.report.dislikeCount, next.vote]).toEqual([likes, dislikes, kept]);
  });

  it('reliability counts every report of the author', () => {
    const all = [report('1', 'a', 3, 1), report('2', 'a', 0, 4), report('3', 'b', 9, 0), report('4', 'c')];
    expect(reliability(all, 'a')).toBe(38);
    expect(reliability(all, 'b')).toBe(100);
    expect(reliability(all, 'c')).toBeNull();
  });

  it.each([
    [30_000, 'À l\u2019instant'],
    [5 * 60_000, 'Il y a 5\u00a0min'],
    [3 * 3_600_000, 'Il y a 3\u00a0h'],
    [50 * 3_600_000, 'Il y a 2\u00a0j'],
  ])('relative time of %i ms', (ago, text) => {
    expect(relativeTime(1_000_000_000 - ago, 1_000_000_000)).toBe(text);
  });

  it('keeps the 50 newest reports and drops votes of removed ones', () => {
    const { actions } = useWeatherReportsStore.getState();
    for (let i = 0; i < 52; i++) actions.submit({ ...report('', 'a'), city: 'Lyon' }, 1000 + i);
    const { reports } = useWeatherReportsStore.getState();
    expect(reports).toHaveLength(50);
    expect(reports[0].id).toBe('report-1051');
    actions.vote('report-1051', 'like');
    actions.remove('report-1051');
    expect(useWeatherReportsStore.getState().userVotes).toEqual({});
    expect(JSON.parse(localStorage.getItem('quenzo-weather-reports') ?? '{}').state.reports).toHaveLength(49);
  });
});
