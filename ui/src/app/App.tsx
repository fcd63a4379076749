import { lazy, Suspense, useEffect, useLayoutEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { framework } from '../shell/bridge';
import { AuthRouter } from './auth/AuthRouter';
import { ErrorBoundary } from '../shell/ErrorBoundary';
import { Spinner } from '../shell/kit';
import { TitleBar } from '../shell/layout/TitleBar';
import { Onboarding } from './onboarding/Onboarding';
import { installCloseHandler } from '../shell/closeHandler';
import { NudgeShake } from '../social/NudgeShake';
import { installOfflineQueue } from '../shell/offlineQueue';
import { useConnectivityWatcher } from '../shell/realtime';
import { Splash } from '../shell/Splash';
import { useAuthStore } from '../shell/stores/auth';
import { useEnvStore } from '../shell/stores/env';
import { useSettingsStore } from '../shell/stores/settings';
import { useDocumentTheme } from '../shell/documentTheme';
import { MessageToasts, Toaster } from './Toaster';
import { VoiceOverlay } from '../shell/VoiceOverlay';

// The page's first chunk holds what the splash and the sign-in screen need;
// the rest of the shell (its global hooks, the areas' real-time handlers, the
// signed-in layout) is fetched once the page has shown, well before the
// splash ends, and each screen from its own chunk the first time it shows.
const loadSession = () => import('./session');
const ShellHooks = lazy(() => loadSession().then((m) => ({ default: m.ShellHooks })));
const NudgePoll = lazy(() => loadSession().then((m) => ({ default: m.NudgePoll })));
const SignedIn = lazy(() => loadSession().then((m) => ({ default: m.SignedIn })));
// The profile modal comes with the session's chunk too: kept out of the first
// chunk, its panel's loaders (and what they share with the session) do not
// split the session's chunk.
const ProfileModal = lazy(() => loadSession().then((m) => ({ default: m.ProfileModal })));

const SPLASH_MS = 1200;

function AppShell({ splashDone }: { splashDone: boolean }) {
  const { t } = useTranslation();
  useConnectivityWatcher();
  const status = useAuthStore((s) => s.status);
  const hydrated = useAuthStore((s) => s.hydrated);

  useEffect(() => {
    void useAuthStore.getState().actions.hydrate();
  }, []);
  useEffect(() => {
    const off = installOfflineQueue();
    return () => void off();
  }, []);
  useEffect(() => installCloseHandler(), []);

  const restoring = (
    <div className="qzn-center-fill" data-testid="restoring">
      <Spinner size={28} /> {t('appShell.restoringSession', 'Restauration de la session…')}
    </div>
  );
  let content;
  if (!splashDone) content = <Splash />;
  else if (!hydrated || status === 'hydrating') content = restoring;
  // A session restored before the layout's chunk is in shows the restoring
  // view until it is.
  else if (status === 'connected') content = <Suspense fallback={restoring}><SignedIn /></Suspense>;
  else content = <AuthRouter />;
  return (
    <>
      <Suspense fallback={null}>
        <ShellHooks />
      </Suspense>
      {content}
    </>
  );
}

export function App({ windowLabel }: { windowLabel: string }) {
  const zoom = useSettingsStore((s) => s.uiZoom);
  // The splash shows for its full time whatever the session; the tutorial
  // waits for it so it never hides the splash.
  const [splashDone, setSplashDone] = useState(false);
  // Counted from the splash's first showing, not from the later paint.
  useLayoutEffect(() => {
    const timer = setTimeout(() => setSplashDone(true), SPLASH_MS);
    return () => clearTimeout(timer);
  }, []);
  useDocumentTheme();
  useEffect(() => {
    void useEnvStore.getState().hydrate();
  }, []);
  useEffect(() => {
    if (windowLabel === 'main') framework.setZoom(zoom).catch(() => undefined);
  }, [zoom, windowLabel]);

  const nudgePoll = (
    <Suspense fallback={null}>
      <NudgePoll />
    </Suspense>
  );
  if (windowLabel === 'voice-overlay')
    return (
      <>
        {nudgePoll}
        <VoiceOverlay />
      </>
    );
  return (
    <ErrorBoundary>
      {nudgePoll}
      <TitleBar />
      <AppShell splashDone={splashDone} />
      {/* Overlays over every screen, signed in or not, in this order:
          message toasts, toasts, the profile modal, the nudge shake effect and
          the first-run tutorial. */}
      <MessageToasts />
      <Toaster />
      <Suspense fallback={null}>
        <ProfileModal />
      </Suspense>
      <NudgeShake />
      {splashDone && <Onboarding />}
    </ErrorBoundary>
  );
}
