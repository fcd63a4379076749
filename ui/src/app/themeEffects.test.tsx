import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PublicProfile } from '../generated/social.records';
import { publicProfile } from '../social/testing';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  document.documentElement.removeAttribute('style');
  document.body.className = '';
});

async function setup(profileRow: PublicProfile | null) {
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const b = installBridgeDouble();
  if (profileRow) b.handle('profile_get', () => profileRow);
  else b.fail('profile_get', 'Erreur base de données : x');
  b.handle('fetch_image_data_url', () => new Promise(() => undefined));
  const { useAuthStore } = await import('../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kaï' }, status: 'connected', hydrated: true });
  const effects = await import('./themeEffects');
  const { useThemeStore } = await import('../shell/stores/theme');
  const { useProfilesStore } = await import('../social');
  return { b, effects, theme: useThemeStore, profiles: useProfilesStore };
}

const prop = (name: string) => document.documentElement.style.getPropertyValue(name);

describe('theme effects', () => {
  it('takes the wallpaper from the own profile banner once it is read', async () => {
    const { b, effects, theme, profiles } = await setup(publicProfile({ user_id: '7', pseudo: 'kai', nickname: '', banner_url: 'https://cdn.example/b.png', joined_at: 'x' }));
    const { unmount } = renderHook(() => effects.useThemeEffects(null));
    await act(async () => undefined);
    expect(b.callsOf('profile_get')).toEqual([{ token: 'tok', targetUserId: null }]);
    expect(profiles.getState().profilesById['7']).toMatchObject({ userId: '7', pseudo: 'kai', nickname: 'kai', bannerUrl: 'https://cdn.example/b.png' });
    expect(theme.getState().lastAnalyzedUrl).toBe('https://cdn.example/b.png');
    expect(prop('--wallpaper-url')).toContain('https://cdn.example/b.png');
    expect(document.body.classList.contains('qzn-wallpaper-on')).toBe(true);
    unmount();
    expect(prop('--wallpaper-url')).toBe('');
    expect(prop('--color-accent')).toBe('');
    expect(document.body.classList.contains('qzn-wallpaper-on')).toBe(false);
  });

  it('keeps a minimal own profile and the default wallpaper when the profile cannot be read', async () => {
    const { effects, theme, profiles } = await setup(null);
    renderHook(() => effects.useThemeEffects(null));
    await act(async () => undefined);
    expect(profiles.getState().profilesById['7']).toMatchObject({ userId: '7', nickname: 'Kaï', accentHue: 25, bannerUrl: '' });
    expect(theme.getState().lastAnalyzedUrl).toBe(effects.DEFAULT_WALLPAPER);
  });

  it('keeps a locked override of a slot while the adaptive value changes, and restores it on unlock', async () => {
    const { effects, theme } = await setup(null);
    renderHook(() => effects.useThemeEffects(null));
    await act(async () => undefined);
    const a = theme.getState().actions;
    await act(async () => {
      a.setSlotOverride('gold', '#123456');
      a.toggleSlotLock('gold');
    });
    expect(prop('--qzn-gold')).toBe('#123456');
    await act(async () => a.setPaletteTheme('mono'));
    expect(theme.getState().adaptiveSlots!.gold).toBe('#cccccc');
    expect(prop('--qzn-gold')).toBe('#123456');
    await act(async () => a.toggleSlotLock('gold'));
    expect(prop('--qzn-gold')).toBe('#cccccc');
  });

  it.each([
    ['the wallpaper left only the preset palette', () => [{ name: 'Palette cyber', description: '', primary: '#00ff9d', secondary: '#57b6ff' }]],
    ['the wallpaper gave its own palettes', () => [{ name: 'Palette 1 — Vert · Cyan', description: '', primary: '#2dfbae', secondary: '#3dd6f5' }]],
  ])('leaves a chosen palette its own colours when %s, and follows the wallpaper again under cyber', async (_case, palettes) => {
    const { effects, theme } = await setup(null);
    const { themeProperties } = await import('../shell/palette');
    theme.getState().actions.setExtractedPalettes(palettes());
    renderHook(() => effects.useThemeEffects(null));
    await act(async () => undefined);
    await act(async () => theme.getState().actions.setPaletteTheme('sunset'));
    // The style sheet's [data-theme=sunset] gives the accent, background,
    // surfaces and borders: nothing written here covers them.
    for (const name of ['--color-accent', '--color-accent-hover', '--color-bg', '--color-surface', '--color-border']) expect(prop(name)).toBe('');
    expect(prop('--theme-primary-rgb')).toBe('255, 209, 102');
    expect(prop('--qzn-on-accent')).toBe('#05080a');
    expect(theme.getState().adaptiveSlots?.acid).toBeTruthy();
    await act(async () => theme.getState().actions.setPaletteTheme('cyber'));
    const [own] = palettes();
    expect(prop('--color-accent')).toBe(themeProperties(own.primary, own.secondary, 'cyber')['--color-accent']);
  });

  it('writes a group wallpaper only for an enabled group theme with a wallpaper', async () => {
    const { effects, theme } = await setup(null);
    renderHook(() => effects.useThemeEffects(null));
    await act(async () => undefined);
    const a = theme.getState().actions;
    await act(async () => a.setActiveGroupTheme({ enabled: true, wallpaper: true }, 'https://cdn.example/g.png'));
    expect(prop('--wallpaper-url')).toContain('https://cdn.example/g.png');
    expect(document.body.classList.contains('qzn-wallpaper-on')).toBe(true);
    await act(async () => a.setActiveGroupTheme({ enabled: true, wallpaper: false }, 'https://cdn.example/g.png'));
    expect(document.body.classList.contains('qzn-wallpaper-on')).toBe(false);
    await act(async () => a.setActiveGroupTheme(null, 'https://cdn.example/g.png'));
    expect(theme.getState().activeGroupWallpaperUrl).toBeNull();
    expect(document.body.classList.contains('qzn-wallpaper-on')).toBe(true);
  });

  it.each([
    ['https://cdn.example/a.png', 'url("https://cdn.example/a.png")'],
    ['https://x/a"b\\c', 'url("https://x/a\\"b\\\\c")'],
  ])('quotes %j as a CSS address', async (url, css) => {
    const { cssUrl } = await import('../shell/cssUrl');
    expect(cssUrl(url)).toBe(css);
  });
});
