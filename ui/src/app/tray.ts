// The tray menu as the page sees it: its items speak the interface's
// language and show the own status and the microphone's state, and its
// "status" and "mute" items act on the page (the status menu opens; the
// microphone switch flips).
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { framework, listen } from '../shell/bridge';
import { STATUS_INFO, usePresenceStore, type OwnStatus } from '../social';
import { useAuthStore } from '../shell/stores/auth';
import { useMenusStore } from '../shell/stores/menus';
import { useMicrophoneStore } from '../shell/stores/microphone';
import { showToast } from '../shell/toasts';

type Translate = (key: string, french: string, values?: Record<string, string>) => string;

/** The four items' texts, by item id. */
export function trayTexts(t: Translate, status: OwnStatus, muted: boolean): Record<string, string> {
  const statusName = t(`status.${status}`, STATUS_INFO[status]?.label ?? STATUS_INFO.online.label).toLocaleLowerCase();
  return {
    open: t('tray.open', 'Ouvrir Qu3nzo'),
    status: status === 'online' ? t('tray.statusOnline', 'Statut : en ligne') : t('tray.status', 'Statut : {{status}}', { status: statusName }),
    mute_mic: muted ? t('tray.unmute', 'Réactiver le micro') : t('tray.mute', 'Couper le micro'),
    quit: t('tray.quit', 'Quitter'),
  };
}

export function useTrayMenu() {
  const { t, i18n } = useTranslation();
  const status = usePresenceStore((s) => s.status);
  const muted = useMicrophoneStore((s) => s.muted);

  useEffect(() => {
    const texts = trayTexts((key, french, values) => t(key, french, values ?? {}), status, muted);
    // Without a window (a browser page) there is no tray: nothing to relabel.
    for (const [id, text] of Object.entries(texts)) framework.trayText(id, text).catch(() => undefined);
  }, [t, i18n.language, status, muted]);

  useEffect(
    () =>
      listen('tray://mute-toggle', () => {
        const mic = useMicrophoneStore.getState();
        mic.toggle();
        const now = useMicrophoneStore.getState().muted;
        showToast({ title: now ? t('tray.muted', 'Micro coupé') : t('tray.unmuted', 'Micro réactivé') });
      }),
    [t],
  );

  useEffect(
    () =>
      listen('tray://status', () => {
        // Signed out, the window only comes forward (the back end raised it).
        if (useAuthStore.getState().status === 'connected') useMenusStore.getState().setUserMenuOpen(true);
      }),
    [],
  );
}
