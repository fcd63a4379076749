import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { installAreas } from './areas';
import { framework } from './bridge';
import { AuthRouter } from './auth/AuthRouter';
import { ErrorBoundary } from './ErrorBoundary';
import { useGameDetection, useScoreboardCapture } from './gameDetection';
import { Spinner } from './kit';
import { MainLayout } from './layout/MainLayout';
import { TitleBar } from './layout/TitleBar';
import { Onboarding } from './onboarding/Onboarding';
import { installCloseHandler } from './closeHandler';
import { NudgeShake } from '../social/NudgeShake';
import { ProfileModal } from '../social/ProfileModal';
import { installOfflineQueue } from './offlineQueue';
import { useConnectivityWatcher, useRealtimeLink } from './realtime';
import { Splash } from './Splash';
import { useAuthStore } from './stores/auth';
import { useEnvStore } from './stores/env';
import { useAutoAway, useFriendsPresencePoll, useNudgePoll, usePresenceHeartbeat } from '../social/presence';
import { UpdateDialog } from './UpdateDialog';
import { useUpdateCheck } from './updates';
import { useTrayMenu } from './tray';
import { useTierHydration } from '../accounts/tierHooks';
import { useSettingsStore } from './stores/settings';
import { useDocumentTheme, useThemeEffects } from './themeEffects';
import { MessageToasts, Toaster } from './Toaster';
import { VoiceOverlay } from './VoiceOverlay';
import { useEventReminders } from '../groups/calendar/reminders';
import { useTurnRelayControls } from '../servers/network/relay';
import { StreamViewerMount } from '../streaming/viewer/Mount';
import { ActiveQuests, listenQuestEvents } from '../competition/quests';

// The areas' frame handlers and link hooks are in place before any link starts.
installAreas();

const SPLASH_MS = 1200;

function SignedIn() {
  useThemeEffects(null);
  useEventReminders();
  useEffect(() => listenQuestEvents(), []);
  return (
    <>
      <MainLayout />
      <ActiveQuests />
      <StreamViewerMount />
      <UpdateDialog />
    </>
  );
}

function AppShell({ splashDone }: { splashDone: boolean }) {
  const { t } = useTranslation();
  useConnectivityWatcher();
  useRealtimeLink();
  useUpdateCheck();
  useGameDetection();
  useScoreboardCapture();
  useTierHydration();
  usePresenceHeartbeat();
  useFriendsPresencePoll();
  useAutoAway();
  useTrayMenu();
  useTurnRelayControls();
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

  if (!splashDone) return <Splash />;
  if (!hydrated || status === 'hydrating')
    return (
      <div className="qzn-center-fill" data-testid="restoring">
        <Spinner size={28} /> {t('appShell.restoringSession', 'Restauration de la session…')}
      </div>
    );
  if (status === 'connected') return <SignedIn />;
  return <AuthRouter />;
}

export function App({ windowLabel }: { windowLabel: string }) {
  const zoom = useSettingsStore((s) => s.uiZoom);
  // The splash shows for its full time whatever the session; the tutorial
  // waits for it so it never hides the splash.
  const [splashDone, setSplashDone] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setSplashDone(true), SPLASH_MS);
    return () => clearTimeout(timer);
  }, []);
  useDocumentTheme();
  useNudgePoll();
  useEffect(() => {
    void useEnvStore.getState().hydrate();
  }, []);
  useEffect(() => {
    if (windowLabel === 'main') framework.setZoom(zoom).catch(() => undefined);
  }, [zoom, windowLabel]);

  if (windowLabel === 'voice-overlay') return <VoiceOverlay />;
  return (
    <ErrorBoundary>
      <TitleBar />
      <AppShell splashDone={splashDone} />
      {/* Overlays over every screen, signed in or not, in this order:
          message toasts, toasts, the profile modal, the nudge shake effect and
          the first-run tutorial. */}
      <MessageToasts />
      <Toaster />
      <ProfileModal />
      <NudgeShake />
      {splashDone && <Onboarding />}
    </ErrorBoundary>
  );
}
