import { describe, expect, it } from 'vitest';
import type { QuestRow, ScoreboardReading } from '../../generated/competition.records';
import {
  holdsOpenSlot, openHeld, patina, patinaFilter, personalInput, personalOf, personalState, questFromRow, readingFrom, readingLine, slotFromRow, slotsAdvancedBy, slotsFrom, slotState, timeLeft, trimProgress, unlockedWhen, utcMs,
  type PersonalQuest, type QuestProgress, type QuestSlot,
} from './logic';
import { questRecord, slotRecord } from '../testSupport';

const NOW = Date.UTC(2026, 11, 20, 12, 0, 0);
const ago = (hours: number) => new Date(NOW - hours * 3_600_000).toISOString().slice(0, 19).replace('T', ' ');
const slot = (over: Partial<QuestSlot> = {}): QuestSlot => ({
  ...slotFromRow(slotRecord('u1', { city: 'Lyon', country: 'France', templateId: 'firstpost', lockedByUserId: 7, lockedAt: ago(1) })),
  ...over,
});

describe('slot rows', () => {
  it('narrows the kind and the scope and keeps the counts and times as the back end answered them', () => {
    const q = slotFromRow(slotRecord('x', { scope: 'nowhere', kind: 'Social', durationHours: 48, progressTotal: 3, progressStep: 2, lockedByUserId: 12, lockedAt: ago(1) }));
    expect(q).toMatchObject({ scope: 'city', kind: 'social', durationHours: 48, progressTotal: 3, progressStep: 2, lockedByUserId: 12, lockedAt: ago(1) });
    expect(slotsFrom([slotRecord('b', { title: 'first' }), slotRecord('a', { kind: 'gaming', scope: 'country' })])).toMatchObject([{ uid: 'b', title: 'first' }, { uid: 'a', kind: 'gaming', scope: 'country' }]);
  });

  it.each<[string, Partial<QuestSlot>, number | null, string]>([
    ['done by me', { completedAt: ago(0), completedByUserId: 7 }, 7, 'mine_done'],
    ['done by another', { completedAt: ago(0), completedByUserId: 8 }, 7, 'done_other'],
    ['done, signed out', { completedAt: ago(0), completedByUserId: 7 }, null, 'done_other'],
    ['not locked', { lockedByUserId: null, lockedAt: null }, 7, 'free'],
    ['given up', { cancelledAt: ago(0) }, 7, 'free'],
    ['held by me', {}, 7, 'mine_active'],
    ['held by another', { lockedByUserId: 9 }, 7, 'locked_other'],
  ])('state: %s', (_name, over, user, state) => {
    expect(slotState(slot(over), user)).toBe(state);
  });

  it('counts an open held slot only as blocking the list', () => {
    expect(holdsOpenSlot([slot({ lockedByUserId: 9 }), slot({ completedAt: ago(0), completedByUserId: 7 })], 7)).toBe(false);
    expect(holdsOpenSlot([slot({ lockedByUserId: 9 }), slot()], 7)).toBe(true);
  });
});

describe('time left', () => {
  it.each<[number, number, string]>([
    [23, 24, '60 min'],
    [23 + 1 / 120, 24, '60 min'],
    [25, 24, 'expirée'],
    [24, 24, 'expirée'],
    [0, 24, '24 h'],
    [0, 72, '3 j'], [0, 71.5, '2 j'],
    [22.5, 24, '1 h'],
    [24 - 1 / 120, 24, '1 min'],
  ])('locked %s h ago for %s h reads %s', (hours, duration, text) => {
    const left = timeLeft(ago(hours), duration, NOW);
    const shown = left.expired ? 'expirée' : `${left.count} ${left.unit}`;
    expect(shown).toBe(text);
  });

  it('reads back-end times as UTC and keeps explicit offsets', () => {
    expect(utcMs('2026-12-20 12:00:00')).toBe(NOW);
    expect(utcMs('2026-12-20T14:00:00+02:00')).toBe(NOW);
    expect(utcMs('soon')).toBeNull();
    expect(timeLeft(null, 24, NOW)).toEqual({ expired: true });
  });
});

describe('automatic progress', () => {
  const held = [
    slot({ uid: 'lyon-post' }),
    slot({ uid: 'lyon-stream', templateId: 'localstream' }),
    slot({ uid: 'fr-group', scope: 'country', city: '', templateId: 'groupchat' }),
    slot({ uid: 'lyon-done', completedAt: ago(0) }),
    slot({ uid: 'lyon-gone', cancelledAt: ago(0) }),
  ];
  const uids = (ev: Parameters<typeof slotsAdvancedBy>[0]) => slotsAdvancedBy(ev, held).map((q) => q.uid);
  it.each<[string, Parameters<typeof slotsAdvancedBy>[0], string[]]>([
    ['a post in the city', { event: 'post:created', city: ' lyon ', country: 'FRANCE' }, ['lyon-post']],
    ['a post in the same city of another country', { event: 'post:created', city: 'Lyon', country: 'Belgique' }, []],
    ['a post without a place', { event: 'post:created', city: null, country: null }, []],
    ['a stream in the city', { event: 'stream:started', city: 'Lyon', country: 'France' }, ['lyon-stream']],
    ['a group anywhere in the country', { event: 'group:created', city: 'Paris', country: 'France' }, ['fr-group']],
    ['a group in another country', { event: 'group:created', city: 'Lyon', country: 'Suisse' }, []],
    ['an unknown event', { event: 'party:created', city: 'Lyon', country: 'France' }, []],
  ])('%s', (_name, ev, expected) => {
    expect(uids(ev)).toEqual(expected);
  });

  it('lists held slots newest lock first, without done or given-up ones', () => {
    expect(openHeld([slot({ uid: 'old', lockedAt: ago(5) }), slot({ uid: 'new', lockedAt: ago(1) }), slot({ uid: 'done', completedAt: ago(0) })]).map((q) => q.uid)).toEqual(['new', 'old']);
  });
});

describe('progress records', () => {
  it('keeps the 60 most recently accepted', () => {
    const rec = (i: number): QuestProgress => ({ acceptedAt: i, completedAt: null, skippedAt: null, syncedAt: null });
    const many = Object.fromEntries(Array.from({ length: 61 }, (_, i) => [`q${i}`, rec(i)]));
    const kept = trimProgress(many);
    expect(Object.keys(kept)).toHaveLength(60);
    expect(kept.q0).toBeUndefined();
    expect(kept.q60).toBeDefined();
  });
});

describe('personal quests', () => {
  const rec = (over: Partial<QuestProgress> = {}): QuestProgress => ({ acceptedAt: 1, completedAt: null, skippedAt: null, syncedAt: 1, ...over });
  const quest = (uid: string, over: Partial<QuestRow> = {}) => questFromRow(questRecord(uid, { city: 'Lyon', acceptedAt: '2026-12-20T10:00:00Z', ...over }));

  it.each<[string, Record<string, QuestProgress>, Record<string, PersonalQuest>, string]>([
    ['never taken', {}, {}, 'none'],
    ['taken signed out, not listed by the back end', { u: rec() }, {}, 'none'],
    ['listed', { u: rec() }, { u: quest('u') }, 'running'],
    ['skipped here', { u: rec({ skippedAt: 2 }) }, { u: quest('u') }, 'none'],
    ['completed here', { u: rec({ completedAt: 2 }) }, { u: quest('u') }, 'done'],
    ['completed by the back end', {}, { u: quest('u', { completedAt: '2026-12-20T11:00:00Z' }) }, 'done'],
  ])('%s', (_name, progress, active, state) => {
    expect(personalState('u', progress, active)).toBe(state);
  });

  it('lists the running ones of a place, newest first, whatever the case of its name', () => {
    const active = { a: quest('a', { acceptedAt: '2026-12-20T09:00:00Z' }), b: quest('b', { city: ' LYON ' }), c: quest('c', { city: 'Paris' }), d: quest('d', { completedAt: '2026-12-20T11:00:00Z' }) };
    expect(personalOf('lyon', {}, active).map((q) => q.uid)).toEqual(['b', 'a']);
  });

  it('takes a slot under a key the back end keeps whole, a country slot under the country', () => {
    const long = slot({ uid: `city:${'x'.repeat(200)}`, scope: 'country', city: '' });
    expect(personalInput(long).uid).toHaveLength(160);
    expect(personalInput(long).city).toBe('France');
    expect(personalInput(slot())).toMatchObject({ uid: 'perso:u1', city: 'Lyon', templateId: 'firstpost', durationHours: 24 });
  });
});

describe('trophy ageing', () => {
  const DAY = 86_400_000;
  it.each<[number, string]>([
    [-1, 'à venir'],
    [0.5, 'aujourd’hui'],
    [3, 'il y a 3 j'],
    [20, 'il y a 2 sem'],
    [100, 'il y a 3 mois'],
    [400, 'il y a 1.1 an'],
    [2.5 * 365, 'il y a 2.5 ans'],
  ])('unlocked %s days ago reads %s', (days, text) => {
    expect(unlockedWhen(NOW - days * DAY, NOW)).toBe(text);
  });

  it('gives half the patina at 2.5 years, full from five, none when locked', () => {
    expect(patina(NOW - 2.5 * 365 * DAY, NOW)).toBeCloseTo(0.5);
    expect(patina(NOW - 9 * 365 * DAY, NOW)).toBe(1);
    expect(patina(null, NOW)).toBe(0);
    expect(patinaFilter(0.5)).toBe('sepia(0.25) brightness(0.89)');
  });
});

describe('scoreboard reading', () => {
  const read = (over: Partial<ScoreboardReading>): ScoreboardReading => ({
    game: 'generic', kills: null, deaths: null, assists: null, score: null, raw_text: '', tesseract_available: true, ...over,
  });
  it.each<[ScoreboardReading, string]>([
    [read({ game: 'cs2', kills: 12, deaths: 3, assists: 5, score: '13:7', raw_text: '…' }), 'K 12 · D 3 · A 5 · Score 13:7'],
    [read({ kills: 4 }), 'K 4'],
    [read({ raw_text: 'abc' }), ''],
    [read({ deaths: 0 }), 'D 0'],
  ])('%j', (raw, line) => {
    expect(readingLine(readingFrom(raw))).toBe(line);
  });
});
