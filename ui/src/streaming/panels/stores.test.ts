import { beforeEach, describe, expect, it } from 'vitest';
import { emoteParts, normaliseCode, SEED_EMOTES, useEmotesStore } from './emotes';
import { cellCount, useLivePanelsStore } from './livePanels';
import { usePointsStore, walletOf } from './points';
import { MONTH_MS, useSubsStore } from './subs';

beforeEach(() => {
  localStorage.clear();
  useEmotesStore.setState({ emotes: SEED_EMOTES.map((e) => ({ ...e })) });
  usePointsStore.setState({ wallets: {}, redemptions: [] });
  useSubsStore.setState({ subs: {} });
});

describe('emotes', () => {
  it.each([
    ['GG :gg: ez', ['GG ', '🏆', ' ez']],
    [':GG::fire:', ['🏆', '🔥']],
    [':unknown: :g:', [':unknown: :g:']],
    ['::gg::', [':', '🏆', ':']],
  ])('%s', (content, out) => {
    expect(emoteParts(content, useEmotesStore.getState().emotes).map((p) => (p.kind === 'emote' ? p.emote.emoji : p.text))).toEqual(out);
  });

  it('adds an emote under its normalised code, replacing the same code', () => {
    expect(normaliseCode('Pog Champ!')).toBe('pog_champ_');
    useEmotesStore.getState().actions.add({ id: 'x', code: 'GG', emoji: '🎮', imageUrl: null, source: 'mine', tierRequired: 'normal' });
    const gg = useEmotesStore.getState().emotes.filter((e) => e.code === 'gg');
    expect(gg.map((e) => e.id)).toEqual(['x']);
  });
});

describe('channel points', () => {
  const p = () => usePointsStore.getState();
  it('two ticks 30 s apart add 10 once; a minute later 10 more', () => {
    expect(p().actions.tick('Chan', 1_000_000)).toBe(true);
    expect(p().actions.tick('chan', 1_030_000)).toBe(false);
    expect(walletOf(p(), 'chan').balance).toBe(10);
    expect(p().actions.tick('chan', 1_059_600)).toBe(true);
    expect(walletOf(p(), 'chan')).toMatchObject({ balance: 20, totalEarned: 20 });
  });

  it('redeems only with enough points', () => {
    usePointsStore.setState({ wallets: { c: { balance: 150, totalEarned: 150, lastTickAt: 0 } } });
    expect(p().actions.redeem('c', 'rw-choose')).toBeNull();
    const r = p().actions.redeem('c', 'rw-highlight');
    expect(r).toMatchObject({ rewardLabel: 'Highlight mon message', cost: 100 });
    expect(r!.id).toMatch(/^rd-/);
    expect(walletOf(p(), 'c').balance).toBe(50);
  });
});

describe('local subscriptions', () => {
  const s = () => useSubsStore.getState();
  it('extends from the later of expiry and now, counts months, prunes expired ones', () => {
    const first = s().actions.subscribe(' Chan ', 1, 1000);
    expect(first).toMatchObject({ channel: 'chan', monthsTotal: 1, expiresAt: 1000 + MONTH_MS });
    expect(s().actions.subscribe('chan', 1, 2000).expiresAt).toBe(1000 + 2 * MONTH_MS);
    expect(s().actions.subscribe('chan', 1, 5 * MONTH_MS).expiresAt).toBe(6 * MONTH_MS);
    expect(s().subs.chan!.monthsTotal).toBe(3);
    s().actions.subscribe('old', 1, 0);
    s().actions.pruneExpired(2 * MONTH_MS);
    expect(Object.keys(s().subs)).toEqual(['chan']);
  });
});

describe('panels under the live', () => {
  it('counts grid cells', () => {
    expect([cellCount(1, 0), cellCount(2, 3), cellCount(2, 6), cellCount(4, 2)]).toEqual([1, 4, 6, 16]);
    const id = useLivePanelsStore.getState().actions.add();
    expect(id).toMatch(/^panel-/);
  });
});
