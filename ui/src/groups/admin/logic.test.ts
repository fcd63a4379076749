import { describe, expect, it } from 'vitest';
import type { HomeItem } from '../logic';
import { adminTabs, expiryText, moveBlock, offeredTab, stepBlock, themeFrom, usesText } from './logic';

describe('group administration helpers', () => {
  it('reads invitation expiries and uses', () => {
    const now = Date.parse('2026-01-01T12:00:00Z');
    expect(expiryText('2026-01-01T13:30:00Z', now)).toBe('Expire dans 2 h');
    expect(expiryText('2026-01-01 12:20:00', now)).toBe('Expire dans 20 min');
    expect(expiryText('2026-01-05T12:00:00Z', now)).toBe('Expire dans 4 j');
    expect(expiryText('2026-01-01T11:00:00Z', now)).toBe('Expirée');
    expect(expiryText(null, now)).toBe('Jamais');
    expect(usesText(3, null)).toBe('3/∞ util.');
  });

  it('offers theme and home to official groups only, else the official request', () => {
    expect(adminTabs(true).map(([t]) => t)).toEqual(['general', 'members', 'roles', 'channels', 'games', 'parties', 'stats', 'banner', 'theme', 'home', 'security']);
    expect(adminTabs(false).map(([t]) => t)).toContain('official');
    expect(offeredTab('theme', false)).toBe('general');
  });

  it('moves and swaps home blocks', () => {
    const items: HomeItem[] = [{ id: 'hero', colSpan: 12 }, { id: 'stats', colSpan: 6 }, { id: 'forum', colSpan: 6 }];
    expect(moveBlock(items, 'forum', 'hero').map((i) => i.id)).toEqual(['forum', 'hero', 'stats']);
    expect(stepBlock(items, 'hero', 1).map((i) => i.id)).toEqual(['stats', 'hero', 'forum']);
    expect(stepBlock(items, 'hero', -1)).toBe(items);
  });

  it('reads a stored theme with defaults, colours upper-cased', () => {
    const t = themeFrom({ enabled: true, primary: '#00ff9d', slots: { hot: 'bad' } });
    expect(t.enabled).toBe(true);
    expect(t.primary).toBe('#00FF9D');
    expect(t.slots.hot).toBe('#FF5A5A');
    expect(t.wallpaper).toBe(true);
  });
});
