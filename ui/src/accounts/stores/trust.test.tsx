import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { useFeature } from '../tiers';
import { useBanRemainingMs, useIsBanned, useActivityStore, useTrustLevelToast, runPromotion } from '../tierHooks';
import { TrustChip, trustChipView } from '../badges';
import { TierMark } from '../../shell/kit';
import { useToastStore } from '../../shell/stores/toast';
import { usePermissionsStore } from './permissions';
import { computeTrustScore, resetTrustForTests, useTrustStore } from './trust';

const DAY = 24 * 3600_000;
const trust = () => useTrustStore.getState().actions;
const perms = () => usePermissionsStore.getState();

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-16T12:00:00Z'));
  resetTrustForTests();
  usePermissionsStore.setState({ tier: 'normal', staffRole: null, overrides: {}, trustScore: 50, lastPromotionAt: null, subscriptionActive: false });
  useToastStore.getState().actions.reset();
  useActivityStore.getState().reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('permissions store', () => {
  it('keeps the first promotion time when promoted twice to the same tier', () => {
    perms().actions.promoteTo('contributor');
    const first = perms().lastPromotionAt;
    vi.advanceTimersByTime(5000);
    perms().actions.promoteTo('contributor');
    expect([perms().tier, perms().lastPromotionAt]).toEqual(['contributor', first]);
  });

  it('turns a feature on and off with an override, and back to the tier rule when removed', () => {
    const { result } = renderHook(() => useFeature('canMonetizeStream'));
    expect(result.current).toBe(false);
    act(() => perms().actions.setFeatureOverride('canMonetizeStream', true));
    expect(result.current).toBe(true);
    act(() => perms().actions.setFeatureOverride('canMonetizeStream', null));
    expect(result.current).toBe(false);
    act(() => perms().actions.setFeatureOverride('canMonetizeStream', false));
    act(() => perms().actions.setTier('owner'));
    expect(result.current).toBe(false);
    expect(perms().actions.hasFeatureSelector('canMonetizeStream')({ tier: 'owner', overrides: {} })).toBe(true);
  });

  it.each([[12.6, 13], [-4, 0], [140, 100], [Number.NaN, 0]])('setTrustScore(%d) stores %d', (n, stored) => {
    perms().actions.setTrustScore(n);
    expect(perms().trustScore).toBe(stored);
  });
});

describe('trust score model', () => {
  it.each([
    [{}, 0],
    [{ accountAgeDays: 900, emailVerified: true, twoFactorEnabled: true, phoneVerified: true }, 35],
    [{ activityScore: 100, helpfulRatio: 1, cleanMatches: 100, cleanTournaments: 30, vouchesReceived: 9 }, 75],
    [{ accountAgeDays: 450, activityScore: 50, validatedReports: 1 }, 18],
    [{ accountAgeDays: 900, validatedReports: 9 }, 0],
    [{ accountAgeDays: -300, emailVerified: true }, 5],
    [{ accountAgeDays: 9000, emailVerified: true, twoFactorEnabled: true, phoneVerified: true, activityScore: 100, helpfulRatio: 1, cleanMatches: 30, cleanTournaments: 10, vouchesReceived: 5 }, 100],
    [{ accountAgeDays: 900, twoFactorEnabled: true, activeSanctions: 1, cheatDetected: true }, 0],
    [{ accountAgeDays: 900, twoFactorEnabled: true, activityScore: 100, helpfulRatio: 1, confirmedSpam: 1, toxicEpisodes: 2 }, 35],
  ])('signals %j score %i', (signals, score) => {
    expect(computeTrustScore(signals)).toBe(score);
  });

  it('recalculates into the permissions store, keeping received vouches unless given', () => {
    useTrustStore.setState({ vouchesReceived: 3 });
    expect(trust().recalc({ accountAgeDays: 300, emailVerified: true })).toEqual({ score: 18, tier: 'new' });
    expect(perms().trustScore).toBe(18);
    expect(useTrustStore.getState().lastSignals.vouchesReceived).toBe(3);
    expect(useTrustStore.getState().lastRecalcAt).toBe(Date.now());
    expect(trust().recalc({ vouchesReceived: 0 }).score).toBe(15);
    // One more day of age: 301 ÷ 30 still rounds to 10.
    expect(trust().simulateNightlyRecalc().score).toBe(15);
    expect(useTrustStore.getState().lastSignals.accountAgeDays).toBe(301);
  });
});

describe('vouches', () => {
  it('refuses low-trust targets, oneself and repeats, and holds unvouching for a week', () => {
    trust().setSelfUserId('me');
    expect(trust().vouch('x', 20)).toEqual({ ok: false, reason: 'target_trust_too_low' });
    expect(trust().vouch('me', 90)).toEqual({ ok: false, reason: 'self_vouch' });
    expect(trust().vouch('x', 21)).toEqual({ ok: true });
    expect(trust().vouch('x', 50)).toEqual({ ok: false, reason: 'already_vouched' });
    expect(useTrustStore.getState().vouchPoints).toEqual({ x: 1 });
    expect(trust().unvouch('x')).toEqual({ ok: false, reason: 'cooldown' });
    expect(trust().unvouch('y')).toEqual({ ok: false, reason: 'not_vouched' });
    vi.advanceTimersByTime(7 * DAY);
    expect(trust().unvouch('x')).toEqual({ ok: true });
    expect(useTrustStore.getState().vouchPoints).toEqual({});
  });

  it('caps the points of a target at 20', () => {
    useTrustStore.setState({ vouchPoints: { x: 20 } });
    trust().vouch('x', 50);
    expect(useTrustStore.getState().vouchPoints.x).toBe(20);
  });

  it('drops own vouches to a sybil ring of two or more ids and records the ring', () => {
    trust().vouch('a', 50);
    trust().vouch('b', 50);
    trust().vouch('c', 50);
    expect(trust().invalidateSybilRing(['a'])).toBe(0);
    expect(trust().invalidateSybilRing(['a', 'b', 'z'])).toBe(2);
    const s = useTrustStore.getState();
    expect(Object.keys(s.outgoingVouches)).toEqual(['c']);
    expect(s.vouchPoints).toEqual({ c: 1 });
    expect(s.sybilRings).toEqual([{ ids: ['a', 'b', 'z'], detectedAt: Date.now() }]);
  });
});

describe('impacts and bans', () => {
  it('applies the fixed impacts to the trust score and logs them newest first', () => {
    perms().actions.setTrustScore(50);
    trust().applyImpact(0, 'nothing', '');
    trust().recordValidatedReport(12);
    trust().recordActiveSanction('mute', 'spam répété');
    trust().recordCleanTournament('Coupe de Noël');
    trust().recordCleanTournament('Coupe du Nouvel An');
    expect(perms().trustScore).toBe(30);
    expect(useTrustStore.getState().cleanTournaments).toBe(2);
    expect(useTrustStore.getState().impactLog.map((e) => [e.delta, e.reason, e.detail])).toEqual([
      [10, 'clean_tournament_bonus', 'Tournoi clean · Coupe de Noël'],
      [-20, 'active_sanction', 'mute · spam répété'],
      [-10, 'validated_report', 'Report 12 validé par modération'],
    ]);
  });

  it('keeps at most 50 log entries and clamps the score at 0', () => {
    for (let i = 0; i < 60; i++) trust().applyImpact(-5, 'r', String(i));
    expect(useTrustStore.getState().impactLog).toHaveLength(50);
    expect(useTrustStore.getState().impactLog[0].detail).toBe('59');
    expect(perms().trustScore).toBe(0);
  });

  it('bans for the incident days and counts the time left down', () => {
    const { result } = renderHook(() => [useIsBanned(), useBanRemainingMs()] as const);
    expect(result.current).toEqual([false, 0]);
    act(() => trust().recordAnticheatIncident('behavior', -25, 2, 'aimbot'));
    expect(perms().trustScore).toBe(25);
    expect(useTrustStore.getState().impactLog[0]).toMatchObject({ delta: -25, reason: 'anticheat_behavior' });
    expect(result.current).toEqual([true, 2 * DAY]);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toEqual([true, 2 * DAY - 1000]);
    // The clock jumps near the end; the next tick ends the ban.
    vi.setSystemTime(Date.now() + 2 * DAY - 1500);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toEqual([false, 0]);
    act(() => trust().recordAnticheatIncident('stats', 5, 1));
    expect(perms().trustScore).toBe(20);
    act(() => trust().clearBan());
    expect(result.current[0]).toBe(false);
  });

  it('rounds and clamps group gates', () => {
    trust().setGroupGate('g1', 140.2);
    trust().setGroupGate('g2', 39.6);
    expect(useTrustStore.getState().groupGates).toEqual({ g1: 100, g2: 40 });
  });
});

describe('trust level badges and toast', () => {
  it.each([
    [79, 'Confirmé'],
    [80, 'Pillier'],
    [19, 'Nouveau'],
  ])('a score of %i shows %s', (score, label) => {
    expect(trustChipView({ score })?.label).toBe(label);
  });

  it('toasts a level reached from below, once, and not when falling', () => {
    perms().actions.setTrustScore(79);
    useTrustStore.setState({ lastSeenTier: 'confirme' });
    render(<Toaster />);
    expect(useToastStore.getState().toasts).toEqual([]);
    act(() => perms().actions.setTrustScore(80));
    expect(useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description])).toEqual([
      ['success', '💎 Palier atteint : Pillier', 'Membre de référence — pilier de la communauté.'],
    ]);
    expect(useTrustStore.getState()).toMatchObject({ lastSeenTier: 'pillier', lastUpgradeAt: Date.now() });
    act(() => perms().actions.setTrustScore(85));
    act(() => perms().actions.setTrustScore(70));
    expect(useToastStore.getState().toasts).toHaveLength(1);
    expect(useTrustStore.getState().lastSeenTier).toBe('confirme');
  });

  it.each([
    ['a new account, at 100 from its registration', 100, 'pillier'],
    ['an account this computer never saw, at 64', 64, 'confirme'],
    ['an account at 10', 10, 'new'],
  ])('says nothing of %s at its first sign-in here, and notes its level', (_who, score, level) => {
    perms().actions.setTrustScore(score);
    render(<Toaster />);
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(useTrustStore.getState()).toMatchObject({ lastSeenTier: level, levelNoted: true, lastUpgradeAt: null });
  });

  it('toasts the first level an account reaches after the one it was first seen at', () => {
    perms().actions.setTrustScore(10);
    render(<Toaster />);
    act(() => perms().actions.setTrustScore(25));
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['👤 Palier atteint : Standard']);
  });

  it('toasts a level reached since the last session on this computer', () => {
    useTrustStore.setState({ lastSeenTier: 'confirme', levelNoted: true });
    perms().actions.setTrustScore(90);
    render(<Toaster />);
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['💎 Palier atteint : Pillier']);
  });

  it('words the toast in the interface language', async () => {
    const i18n = initI18n();
    await i18n.changeLanguage('en');
    try {
      perms().actions.setTrustScore(79);
      useTrustStore.setState({ lastSeenTier: 'confirme' });
      render(<Toaster />);
      act(() => perms().actions.setTrustScore(80));
      expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['💎 Level reached: Pillar']);
    } finally {
      await i18n.changeLanguage('fr');
    }
  });

  it('hides the own chip from viewers who are neither friends nor admins when asked to', () => {
    const base = { score: 64, isSelf: true, hideFromNonFriends: true };
    expect(trustChipView(base)).toBeNull();
    expect(trustChipView({ ...base, viewerIsFriend: true })).not.toBeNull();
    expect(trustChipView({ ...base, viewerIsAdmin: true })).not.toBeNull();
    expect(trustChipView({ ...base, isSelf: false })).not.toBeNull();
  });

  it('words tooltip and accessible label for oneself and for others', () => {
    const now = Date.now();
    expect(trustChipView({ score: 64, isSelf: true, lastUpgradeAt: now - DAY + 1, now })).toMatchObject({
      tooltip: 'Confirmé · 64/100 — Réputation solide — historique propre et contributions.',
      ariaLabel: 'Trust Confirmé (64/100)',
      strongGlow: true,
    });
    expect(trustChipView({ score: 64, lastUpgradeAt: now, now })).toMatchObject({
      tooltip: 'Confirmé · Réputation solide — historique propre et contributions.',
      ariaLabel: 'Trust Confirmé',
      strongGlow: false,
    });
    expect(trustChipView({ score: 64, isSelf: true, lastUpgradeAt: now - DAY, now })?.strongGlow).toBe(false);
  });

  it('shows the label except in the small size, and marks only special tiers', () => {
    const { container, rerender } = render(<TrustChip score={85} showScore />);
    expect(container.textContent).toBe('💎Pillier· 85');
    rerender(<TrustChip score={85} size="sm" />);
    expect(container.textContent).toBe('💎');
    rerender(<TierMark tier="normal" />);
    expect(container.textContent).toBe('');
    for (const [tier, title] of [['contributor', 'Contributeur Qu3nzo'], ['official', 'Compte officiel'], ['owner', 'Compte Qu3nzo officiel'], ['emperor', null]] as const) {
      rerender(<TierMark tier={tier} />);
      expect(container.querySelector('[role="img"]')?.getAttribute('aria-label') ?? null).toBe(title);
    }
  });
});

describe('activity', () => {
  it('seeds ten demonstration entries only for a user without any, and they count for promotion', () => {
    const store = useActivityStore.getState();
    store.seedDemoFor('u1', 'Neo');
    store.seedDemoFor('u1', 'Neo');
    const entries = useActivityStore.getState().byUser.u1;
    expect(entries).toHaveLength(10);
    expect(entries.every((e, i) => i === 0 || e.createdAt < entries[i - 1].createdAt)).toBe(true);
    perms().actions.setTrustScore(40);
    runPromotion('u1');
    expect(perms().tier).toBe('contributor');
  });
});

function Toaster() {
  useTrustLevelToast();
  return null;
}
