import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const load = async (stored: Record<string, string> = {}) => {
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  return (await import('./mediaSection')).useMediaSectionStore;
};

describe('media hub section', () => {
  it.each([
    ['nothing stored', {}, 'discover', {}],
    ['a known section', { 'qu3nzo.media.section.active': 'write' }, 'write', {}],
    ['an unknown section', { 'qu3nzo.media.section.active': 'cinema' }, 'discover', {}],
    ['an older view name', { 'qu3nzo.media.section.active': 'watchparty' }, 'videos', { videos: 'highlights' }],
    ['"pro" of "videos" is now "library"', { 'qu3nzo.media.subsection.videos': 'pro' }, 'discover', { videos: 'library' }],
    ['"rtmp" of "broadcast" is now "studio"', { 'qu3nzo.media.subsection.broadcast': 'rtmp' }, 'discover', { broadcast: 'studio' }],
    ['older keys move over', { 'qu3nzo.stream.section.active': 'broadcast', 'qu3nzo.stream.subsection.broadcast': 'tv' }, 'broadcast', { broadcast: 'tv' }],
    ['newer keys win over older ones', { 'qu3nzo.stream.section.active': 'write', 'qu3nzo.media.section.active': 'videos' }, 'videos', {}],
  ])('%s', async (_name, stored, section, subs) => {
    const store = await load(stored);
    const s = store.getState();
    expect(s.activeSection).toBe(section);
    expect(s.activeSubSection).toMatchObject({ broadcast: 'studio', videos: 'library', write: 'journals', ...subs });
    expect(localStorage.getItem('qu3nzo.stream.section.active')).toBeNull();
  });

  it('rewrites a renamed sub-section where it is stored', async () => {
    await load({ 'qu3nzo.media.subsection.videos': 'pro' });
    expect(localStorage.getItem('qu3nzo.media.subsection.videos')).toBe('library');
  });

  it('writes every change', async () => {
    const store = await load();
    store.getState().openSection('journals');
    expect(store.getState()).toMatchObject({ activeSection: 'write', activeSubSection: { write: 'journals' } });
    store.getState().openSection('broadcast', 'tv');
    store.getState().setSubSection('videos', 'record');
    store.getState().setSubSection('videos', 'nowhere');
    expect(localStorage.getItem('qu3nzo.media.section.active')).toBe('broadcast');
    expect(localStorage.getItem('qu3nzo.media.subsection.broadcast')).toBe('tv');
    expect(localStorage.getItem('qu3nzo.media.subsection.videos')).toBe('library');
  });
});
