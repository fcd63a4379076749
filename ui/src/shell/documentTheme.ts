// The theme attribute and class of the document, kept apart from the
// signed-in layout's theme effects (./themeEffects.ts) so that the page's
// first chunk holds only this.
import { useEffect } from 'react';
import { useSettingsStore } from './stores/settings';
import { useThemeStore } from './stores/theme';

/** The attribute and class every page carries, before and after sign-in. */
export function useDocumentTheme() {
  const palette = useThemeStore((s) => s.paletteTheme);
  const theme = useSettingsStore((s) => s.theme);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', palette);
  }, [palette]);
  useEffect(() => {
    document.documentElement.classList.toggle('daltonien', theme === 'daltonien');
  }, [theme]);
}
