import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fillTemplate, mergeOverride, renderAlert, type AlertKind, type AlertPayload } from './render';
import { currentAlertIfEnabled, SIMULATED_NAMES, useStreamAlertsStore } from './store';

const store = () => useStreamAlertsStore.getState();
const actions = () => store().actions;

describe('alert renderer', () => {
  it.each<[AlertKind, AlertPayload, string, string | null]>([
    ['follow', { user: 'kaibo' }, 'kaibo follow !', 'Bienvenue dans la quènzo.'],
    ['sub', { user: 'nyx', amount: 1 }, "nyx s'abonne !", 'Premier mois — Merci !'],
    ['sub', { user: 'nyx', amount: 7 }, "nyx s'abonne !", '7 mois cumulés'],
    ['raid', { user: 'zen', amount: 40 }, 'Raid de zen !', '40 viewers déboulent'],
    ['raid', { user: 'zen' }, 'Raid de zen !', 'Bienvenue à tous !'],
    ['tip', { user: 'toi' }, 'toi envoie 0 gems', 'Merci pour le boost !'],
    ['tip', { user: 'toi', amount: 25, message: '  GG  ' }, 'toi envoie 25 gems', 'GG'],
  ])('%s %j reads "%s" / "%s"', (kind, payload, title, subtitle) => {
    const r = renderAlert(kind, payload, null);
    expect([r.title, r.subtitle]).toEqual([title, subtitle]);
    expect(r.soundSrc).toBeNull();
    expect(r.emojiSrc).toBeNull();
  });

  it('fills a template, leaving the brackets of an absent amount empty', () => {
    expect(renderAlert('raid', { user: 'orbital' }, { title: '{user} ({amount})' }).title).toBe('orbital ()');
    expect(fillTemplate('{user} · {amount} · {message}', { user: 'a', amount: 3, message: ' hi ' })).toBe('a · 3 · hi');
  });

  it('takes the override where it is not blank, and a blank subtitle means none', () => {
    const r = renderAlert('follow', { user: 'x' }, { title: '  ', subtitle: ' ', accent: '#123456', emoji: '🔥', emojiSrc: '/e.png', soundSrc: 'data:audio/wav;base64,AA' });
    expect(r).toMatchObject({ title: 'x follow !', subtitle: null, accent: '#123456', emoji: '🔥', emojiSrc: '/e.png', soundSrc: 'data:audio/wav;base64,AA', label: 'Nouveau follow' });
    expect(renderAlert('follow', { user: 'x' }, { emoji: '' }).emoji).toBe('🤝');
  });

  it('merges a patch, drops emptied fields, and an emptied override is none', () => {
    const o = mergeOverride(undefined, { title: 'T', accent: '#fff' });
    expect(o).toEqual({ title: 'T', accent: '#fff' });
    expect(mergeOverride(o!, { title: '', soundName: 'ding.wav' })).toEqual({ accent: '#fff', soundName: 'ding.wav' });
    expect(mergeOverride(o!, { title: null, accent: '' })).toBeNull();
  });
});

describe('alert queue', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useStreamAlertsStore.setState({ queue: [], current: null, enabled: true, overrides: {} });
  });
  afterEach(() => {
    actions().clear();
    vi.useRealTimers();
  });

  it('shows the first of three pushes and queues two, then advances at the end of each time to live', () => {
    const ids = [actions().push('follow', { user: 'a' }), actions().push('sub', { user: 'b', amount: 2 }), actions().push('raid', { user: 'c' }, 1000)];
    expect(store().current?.id).toBe(ids[0]);
    expect(store().queue.map((a) => a.id)).toEqual(ids.slice(1));
    vi.advanceTimersByTime(4500);
    expect(store().current?.id).toBe(ids[1]);
    // Its time counts from when it is shown.
    expect(store().current?.ts).toBe(Date.now());
    vi.advanceTimersByTime(6000);
    expect(store().current).toMatchObject({ id: ids[2], ttlMs: 1000 });
    vi.advanceTimersByTime(1000);
    expect(store().current).toBeNull();
  });

  it('disabling keeps the alert on show, queues new ones, hides it from the canvas; enabling shows the next', () => {
    actions().push('follow', { user: 'a' });
    actions().setEnabled(false);
    actions().push('tip', { user: 'b', amount: 5 });
    expect(store().current?.payload.user).toBe('a');
    expect(store().queue).toHaveLength(1);
    expect(currentAlertIfEnabled()).toBeNull();
    vi.advanceTimersByTime(4500);
    expect(store().current).toBeNull();
    expect(store().queue).toHaveLength(1);
    actions().setEnabled(true);
    expect(currentAlertIfEnabled()).toMatchObject({ title: 'b envoie 5 gems', ttl: 6000, accent: '#facc15', label: 'Tip communautaire' });
  });

  it('clears both, keeps the override of push time, and simulates among the fixed names', () => {
    actions().setOverride('follow', { title: 'Merci {user}' });
    actions().push('follow', { user: 'z' });
    actions().resetOverride('follow');
    expect(currentAlertIfEnabled()?.title).toBe('Merci z');
    actions().push('follow', { user: 'y' });
    expect(store().queue[0]!.override).toBeNull();
    actions().clear();
    expect([store().current, store().queue]).toEqual([null, []]);
    for (let i = 0; i < 20; i++) actions().simulateRandom();
    const all = [store().current!, ...store().queue];
    expect(all.every((a) => (SIMULATED_NAMES as readonly string[]).includes(a.payload.user))).toBe(true);
    for (const a of all) {
      if (a.kind === 'sub') expect(a.payload.amount).toBeGreaterThanOrEqual(1);
      if (a.kind === 'raid') expect(a.payload.amount).toBeLessThanOrEqual(249);
      if (a.kind === 'tip') expect(a.payload.message).toBe('GG la stream !');
    }
  });

  it('clearing every field of an override removes it', () => {
    actions().setOverride('tip', { title: 'x', emoji: '🔥' });
    actions().setOverride('tip', { title: '', emoji: null });
    expect(store().overrides).toEqual({});
  });
});
