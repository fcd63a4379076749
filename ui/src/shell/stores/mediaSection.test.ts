import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const load = async () => (await import('./mediaSection')).useMediaSectionStore;

describe('media hub section store', () => {
  it.each([
    ['nothing stored', {}, 'discover', {}],
    ['a known section', { 'qu3nzo.media.section.active': 'broadcast' }, 'broadcast', { broadcast: 'studio' }],
    ['an unknown section', { 'qu3nzo.media.section.active': 'nope' }, 'discover', {}],
    ['an old view name', { 'qu3nzo.media.section.active': 'journals' }, 'write', { write: 'journals' }],
    ['an old watch view', { 'qu3nzo.media.section.active': 'watchparty', 'qu3nzo.media.subsection.videos': 'record' }, 'videos', { videos: 'highlights' }],
    ['the older keys', { 'qu3nzo.stream.section.active': 'broadcast', 'qu3nzo.stream.subsection.broadcast': 'rtmp' }, 'broadcast', { broadcast: 'studio' }],
    ['an older sub-section renamed', { 'qu3nzo.media.section.active': 'videos', 'qu3nzo.stream.subsection.videos': 'pro' }, 'videos', { videos: 'library' }],
    ['older keys next to newer ones', { 'qu3nzo.stream.section.active': 'write', 'qu3nzo.media.section.active': 'broadcast', 'qu3nzo.stream.subsection.broadcast': 'studio', 'qu3nzo.media.subsection.broadcast': 'tv' }, 'broadcast', { broadcast: 'tv' }],
  ])('starts from %s', async (_what, stored: Record<string, string>, section, subs) => {
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    const store = await load();
    expect(store.getState().activeSection).toBe(section);
    expect(store.getState().activeSubSection).toMatchObject(subs);
    expect(Object.keys(localStorage).filter((k) => k.startsWith('qu3nzo.stream.'))).toEqual([]);
  });

  it('writes every change and reopens a section at its last sub-section', async () => {
    const store = await load();
    const a = store.getState().actions;
    a.openSection('videos', 'record');
    a.openSection('discover');
    a.setSubSection('write', 'articles');
    a.setSubSection('write', 'bogus');
    expect(localStorage.getItem('qu3nzo.media.section.active')).toBe('discover');
    expect(localStorage.getItem('qu3nzo.media.subsection.write')).toBe('journals');
    a.openSection('videos');
    expect(store.getState()).toMatchObject({ activeSection: 'videos', activeSubSection: { videos: 'record' } });
    vi.resetModules();
    expect((await load()).getState()).toMatchObject({ activeSection: 'videos', activeSubSection: { videos: 'record', write: 'journals' } });
  });
});

describe('companion store', () => {
  it('keeps the five newest exchanges first', async () => {
    const { useCompanionStore } = await import('./companion');
    const a = useCompanionStore.getState().actions;
    for (let i = 1; i <= 7; i++) a.pushExchange({ prompt: `q${i}`, answer: `r${i}`, action: 'free' });
    expect(useCompanionStore.getState().history.map((h) => h.prompt)).toEqual(['q7', 'q6', 'q5', 'q4', 'q3']);
    a.toggle();
    a.reset();
    expect(useCompanionStore.getState()).toMatchObject({ open: false, history: [], mode: 'cloud', action: 'free' });
  });
});
