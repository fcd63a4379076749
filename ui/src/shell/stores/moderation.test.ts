import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('profanity filter', () => {
  it.each([
    ['Sh1t', ['shit']],
    ['$hit', ['shit']],
    ['CONNNNARD', ['connard']],
    ['shiiit', []],
    ['shitake', []],
    ['s h i t', []],
    ['s.h.i.t', []],
    ['quelle Mérde !', ['merde']],
    ['nique   ta mère', ['nique ta mere']],
  ])('%j hits %j', async (text, words) => {
    const { useProfanityStore } = await import('./profanity');
    expect(useProfanityStore.getState().actions.scan(text).map((h) => h.word)).toEqual(words);
  });

  it('masks each hit with as many asterisks as its span', async () => {
    const { useProfanityStore } = await import('./profanity');
    const r = useProfanityStore.getState().actions.filter('Sh1t happens');
    expect(r).toMatchObject({ decision: 'masked', output: '**** happens' });
    expect(useProfanityStore.getState().actions.filter('Quelle merde, Mérde.').output).toBe('Quelle *****, *****.');
  });

  it('blocks with a suggestion, auto-reports the third block in a row of one source, and never lowers trust from the preview', async () => {
    const { useProfanityStore, PREVIEW_SOURCE } = await import('./profanity');
    const { usePermissionsStore } = await import('../../accounts');
    usePermissionsStore.getState().actions.setTrustScore(50);
    const a = useProfanityStore.getState().actions;
    a.setMode('block');
    const r = a.filter('t es un connard toi', { sourceKey: 'chan-1' });
    expect(r).toMatchObject({ decision: 'blocked', output: '', suggestion: 't es un toi' });
    a.filter('connard', { sourceKey: 'chan-1' });
    expect(useProfanityStore.getState().sessionStats.autoReports).toBe(0);
    a.filter('connard', { sourceKey: 'chan-1' });
    expect(useProfanityStore.getState().sessionStats).toMatchObject({ autoReports: 1, blocked: 3, scanned: 3 });
    expect(useProfanityStore.getState().consecutiveBlocks['chan-1']).toBe(0);
    expect(usePermissionsStore.getState().trustScore).toBe(47);
    a.filter('connard', { sourceKey: PREVIEW_SOURCE });
    expect(usePermissionsStore.getState().trustScore).toBe(47);
  });

  it('keeps whitelisted words, honours group overrides and guards the off mode', async () => {
    const { useProfanityStore } = await import('./profanity');
    const a = useProfanityStore.getState().actions;
    expect(a.addWhitelistWord('Con')).toBeNull();
    expect(a.addWhitelistWord('con')).toBe('Mot déjà autorisé');
    expect(a.scan('le con')).toEqual([]);
    expect(a.addCustomWord('Noob')).toBeNull();
    expect(a.addCustomWord('n00b')).toBe('Mot déjà présent');
    expect(a.filter('gros noob').output).toBe('gros ****');
    a.setGroupOverride('g1', 'block');
    expect(a.filter('gros noob', { groupId: 'g1' }).decision).toBe('blocked');
    expect(a.setMode('off')).toBe('Mode désactivé réservé admin');
    a.setAllowOff(true);
    expect(a.setMode('off')).toBeNull();
    a.setAllowOff(false);
    expect(useProfanityStore.getState().mode).toBe('mask');
    const stored = JSON.parse(localStorage.getItem('qu3nzo.profanity')!);
    expect(stored).toMatchObject({ version: 1, state: { whitelist: ['con'], customWords: ['noob'] } });
    expect(stored.state).not.toHaveProperty('sessionStats');
  });
});

describe('family mode PIN', () => {
  it('locks for 60 s after five wrong PINs, even against the right one, and keeps the lock over a restart', async () => {
    const { useFamilySafeStore, LOCK_MS } = await import('./familySafe');
    const a = useFamilySafeStore.getState().actions;
    expect(a.setPin('12a4', '12a4')).toBe('PIN doit faire 4 chiffres');
    expect(a.setPin('1234', '1235')).toBe('Les PINs ne correspondent pas');
    expect(a.setPin('1234', '1234')).toBeNull();
    expect(useFamilySafeStore.getState().pinHash).not.toContain('1234');
    const now = 1_000_000;
    for (let i = 0; i < 4; i++) expect(a.checkPin('0000', now)).toBe('bad');
    expect(useFamilySafeStore.getState().lockedUntil).toBe(0);
    expect(a.checkPin('0000', now)).toBe('bad');
    expect(useFamilySafeStore.getState()).toMatchObject({ failedAttempts: 5, lockedUntil: now + LOCK_MS });
    // A restart keeps the count and the lock.
    vi.resetModules();
    const again = (await import('./familySafe')).useFamilySafeStore;
    expect(again.getState()).toMatchObject({ failedAttempts: 5, lockedUntil: now + LOCK_MS });
    expect(again.getState().actions.checkPin('1234', now + 30_000)).toBe('locked');
    expect(again.getState().actions.checkPin('1234', now + LOCK_MS + 1)).toBe('ok');
    expect(again.getState()).toMatchObject({ failedAttempts: 0, lockedUntil: 0 });
  });

  it('unlocks editing for five minutes and needs the current PIN to change or remove it', async () => {
    const { useFamilySafeStore, UNLOCK_MS } = await import('./familySafe');
    const a = useFamilySafeStore.getState().actions;
    expect(a.editable(0)).toBe(true);
    a.setPin('4321', '4321');
    expect(a.editable(10)).toBe(false);
    expect(a.unlock('4321', 10)).toBe('ok');
    expect([a.editable(10 + UNLOCK_MS - 1), a.editable(10 + UNLOCK_MS)]).toEqual([true, false]);
    expect(a.changePin('1111', '2222', '2222', 20)).toBe('PIN actuel incorrect');
    expect(a.changePin('4321', '2222', '2222', 20)).toBeNull();
    expect(a.removePin('4321', 30)).toBe('PIN incorrect');
    expect(a.removePin('2222', 30)).toBeNull();
    expect(useFamilySafeStore.getState().pinHash).toBeNull();
  });

  it('merges stored toggles over the defaults', async () => {
    localStorage.setItem('qu3nzo.familysafe', JSON.stringify({ state: { toggles: { strictContent: false } }, version: 1 }));
    const { useFamilySafeStore } = await import('./familySafe');
    expect(useFamilySafeStore.getState().toggles).toMatchObject({ strictContent: false, extendedWords: true, noNonOfficialStreams: true });
  });
});
