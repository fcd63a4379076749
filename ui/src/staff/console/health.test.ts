import { beforeEach, describe, expect, it } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { broadcastValid, countText, flagTotals, formatBytes, pushSample, toSample, uptimePercent, usageBar, usageTone, useHealthStore, type FeatureFlag } from './health';
import type { SystemHealth } from '../api';

const probe = (p: Partial<SystemHealth>): SystemHealth => ({ db_latency_ms: -1, db_pool_connections: 0, db_pool_idle: 0, users_online: 0, posts_total: 0, ...p });

describe('storage sizes', () => {
  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1,0 Ko'],
    [1536, '1,5 Ko'],
    [99.94 * 1024, '99,9 Ko'],
    [99.96 * 1024, '100 Ko'],
    [100 * 1024, '100 Ko'],
    [1023 * 1024, '1023 Ko'],
    [5 * 1024 ** 3, '5,0 Go'],
    [250 * 1024 ** 3, '250 Go'],
    [3.25 * 1024 ** 4, '3,3 To'],
    [2048 * 1024 ** 4, '2048 To'],
    [-1, '—'],
    [Number.NaN, '—'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [0, 0, 'ok'],
    [74, 74, 'ok'],
    [75, 75, 'warning'],
    [89, 89, 'warning'],
    [90, 90, 'danger'],
    [100, 100, 'danger'],
    [130, 100, 'danger'],
    [-5, 0, 'ok'],
  ])('a disk %i %% full draws %i %% in %s', (pct, bar, tone) => {
    expect(usageBar(pct)).toBe(bar);
    expect(usageTone(pct)).toBe(tone);
  });
});

describe('health samples', () => {
  it('keeps the last 60 samples', () => {
    let s = [] as ReturnType<typeof toSample>[];
    for (let i = 0; i < 65; i += 1) s = pushSample(s, toSample(probe({ db_latency_ms: i }), i));
    expect(s).toHaveLength(60);
    expect(s[0].db_latency_ms).toBe(5);
    expect(s.at(-1)!.db_latency_ms).toBe(64);
  });

  it('reads a failed probe as latency -1 and counts it out of the uptime', () => {
    const s = [toSample(probe({ db_latency_ms: 3, users_online: 2 }), 1), toSample(null, 2), toSample(probe({ db_latency_ms: -1 }), 3), toSample(null, 4)];
    expect(s.map((x) => x.db_latency_ms)).toEqual([3, -1, -1, -1]);
    expect(uptimePercent(s)).toBe(25);
    expect(uptimePercent([])).toBeNull();
  });
});

describe('flags and broadcasts', () => {
  beforeEach(() => {
    localStorage.clear();
    useHealthStore.setState({ flags: [], broadcasts: [], seeded: false });
  });

  it('counts active flags and those in rollout', () => {
    const f = (enabled: boolean, rolloutPct: number): FeatureFlag => ({ key: `${enabled}${rolloutPct}`, label: '', description: '', owner: 'core', enabled, rolloutPct, updatedAt: 0 });
    expect(flagTotals([f(true, 0), f(true, 50), f(true, 100), f(false, 50)])).toEqual({ active: 3, total: 4, rollout: 1 });
  });

  it.each([
    ['x'.repeat(11), false],
    ['x'.repeat(12), true],
    [`  ${'x'.repeat(11)}  `, false],
    ['x'.repeat(500), true],
    ['x'.repeat(501), false],
  ])('a broadcast message %# is valid: %s', (message, valid) => {
    expect(broadcastValid(message)).toBe(valid);
  });

  it('seeds demonstration rows only in pre-production', () => {
    const { seedIfPreprod } = useHealthStore.getState().actions;
    seedIfPreprod('prod');
    expect(useHealthStore.getState()).toMatchObject({ flags: [], broadcasts: [], seeded: false });
    seedIfPreprod('preprod');
    expect(useHealthStore.getState().flags.length).toBeGreaterThan(0);
    expect(useHealthStore.getState().seeded).toBe(true);
  });

  it('moves a draft to sent or cancelled, never back', () => {
    const { addDraft, send, cancel } = useHealthStore.getState().actions;
    expect(addDraft('info', 'all', 'trop court')).toBeNull();
    const a = addDraft('warn', 'streamers', 'Maintenance ce soir à minuit')!;
    const b = addDraft('critical', 'mobile', 'Mise à jour obligatoire du client')!;
    send(a.id);
    cancel(b.id);
    send(b.id);
    const byId = Object.fromEntries(useHealthStore.getState().broadcasts.map((x) => [x.id, x.status]));
    expect(byId).toEqual({ [a.id]: 'sent', [b.id]: 'cancelled' });
  });
});

describe('figures in the interface language', () => {
  it.each([
    ['fr', '48 213'],
    ['en', '48,213'],
    ['de', '48.213'],
    ['ja', '48,213'],
  ])('writes 48 213 users in %s', (language, want) => inLanguage(language, () => expect(countText(48213).replace(/\s/g, ' ')).toBe(want)));
});
