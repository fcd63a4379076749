// The window's own title bar: the window has no system frame, so the page
// draws the mark, the name and the three window buttons, on every system.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, Minus, Square, X } from 'lucide-react';
import { framework } from '../bridge';
import { usePlatform, windowDragHandlers } from './platform';
import './frame.css';

/** Follows the window's maximised state, read again after every resize. */
export function useMaximized() {
  const [maximized, setMaximized] = useState(false);
  const refresh = useCallback(() => {
    framework.windowIsMaximized().then(setMaximized, () => undefined);
  }, []);
  useEffect(() => {
    refresh();
    window.addEventListener('resize', refresh);
    return () => window.removeEventListener('resize', refresh);
  }, [refresh]);
  return maximized;
}

function Brand() {
  return (
    <span className="qzn-titlebar-brand">
      <img src="/qu3nzo-mark.png" alt="" width={16} height={16} /> Qu3nzo
    </span>
  );
}

// The three buttons act on a native window; a page opened in a browser (the
// client without a display) has none to act on, and shows the bar without
// them.
let windowKnown: Promise<boolean> | null = null;
function hasNativeWindow(): Promise<boolean> {
  windowKnown ??= framework.windowIsVisible().catch(() => false);
  return windowKnown;
}

/** Forgets the answer (tests). */
export function resetNativeWindowCache() {
  windowKnown = null;
}

function useNativeWindow() {
  const [present, setPresent] = useState(false);
  useEffect(() => {
    let live = true;
    void hasNativeWindow().then((v) => live && setPresent(v));
    return () => {
      live = false;
    };
  }, []);
  return present;
}

function WindowButtons() {
  const { t } = useTranslation();
  const maximized = useMaximized();
  // Closing goes the way of the system's close: with a tray the window
  // hides, without one the application ends.
  const close = () => framework.windowClose().catch((e) => console.error('[TitleBar] close failed', e));
  return (
    <div className="qzn-titlebar-buttons" data-testid="window-buttons">
      <button type="button" aria-label={t('appShell.titleMinimize')} title={t('appShell.titleMinimize')} onClick={() => void framework.windowMinimize().catch(() => undefined)}>
        <Minus size={14} />
      </button>
      <button type="button" aria-label={maximized ? t('appShell.titleRestore') : t('appShell.titleMaximize')} title={maximized ? t('appShell.titleRestore') : t('appShell.titleMaximize')} data-maximized={maximized} onClick={() => void framework.windowToggleMaximize().catch(() => undefined)}>
        {maximized ? <Copy size={12} /> : <Square size={12} />}
      </button>
      <button type="button" className="close" aria-label={t('appShell.titleClose')} title={t('appShell.titleClose')} onClick={() => void close()}>
        <X size={14} />
      </button>
    </div>
  );
}

/** Above every screen (sign-in and the tutorial included): the strip moves
 *  the window, a double click maximises or restores it. */
export function TitleBar() {
  const platform = usePlatform();
  const native = useNativeWindow();
  return (
    <div className="qzn-titlebar" data-testid="title-bar" data-platform={platform} data-drag-region {...windowDragHandlers}>
      <Brand />
      {native && <WindowButtons />}
    </div>
  );
}
