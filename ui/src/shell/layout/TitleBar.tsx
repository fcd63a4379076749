// The window's own title bar: the window has no system frame, so the page
// draws the mark, the name and, on Windows, the three window buttons.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, Minus, Square, X } from 'lucide-react';
import { framework } from '../bridge';
import { startWindowDrag, usePlatform } from './platform';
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

function WindowButtons() {
  const { t } = useTranslation();
  const maximized = useMaximized();
  const hide = () => {
    // Closing only hides the window: the client keeps running in the tray.
    framework.windowHide().catch((e) => console.error('[TitleBar] hide() failed', e));
  };
  return (
    <div className="qzn-titlebar-buttons">
      <button type="button" aria-label={t('appShell.titleMinimize')} onClick={() => void framework.windowMinimize().catch(() => undefined)}>
        <Minus size={14} />
      </button>
      <button type="button" aria-label={maximized ? t('appShell.titleRestore') : t('appShell.titleMaximize')} data-maximized={maximized} onClick={() => void framework.windowToggleMaximize().catch(() => undefined)}>
        {maximized ? <Copy size={12} /> : <Square size={12} />}
      </button>
      <button type="button" className="close" aria-label={t('appShell.titleClose')} onClick={hide}>
        <X size={14} />
      </button>
    </div>
  );
}

export function TitleBar() {
  const platform = usePlatform();
  if (platform === 'macos' || platform === 'windows') {
    return (
      <div className="qzn-titlebar" data-testid="title-bar" data-platform={platform} data-drag-region onMouseDown={startWindowDrag}>
        <Brand />
        {platform === 'windows' && <WindowButtons />}
      </div>
    );
  }
  return (
    <div className="qzn-titlebar" data-testid="title-bar" data-platform={platform}>
      <Brand />
    </div>
  );
}
