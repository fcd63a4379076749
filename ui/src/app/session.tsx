// The part of the shell that the sign-in screen does not need, in a chunk of
// its own that the page fetches as soon as it has shown (during the splash):
// the global hooks of the application shell, every area's real-time
// registration, and the signed-in layout with its overlays.
import { useEffect } from 'react';
import { installAreas } from './areas';
import { useGameDetection, useScoreboardCapture } from './gameDetection';
import { MainLayout } from './layout/MainLayout';
import { useRealtimeLink } from '../shell/realtime';
import { UpdateDialog } from '../shell/UpdateDialog';
import { useUpdateCheck } from '../shell/updates';
import { useTrayMenu } from './tray';
import { useThemeEffects } from './themeEffects';
import { useTierHydration } from '../accounts';
import { useAutoAway, useFriendsPresencePoll, useNudgePoll, usePresenceHeartbeat } from '../social';
import { useEventReminders } from '../groups';
import { useTurnRelayControls } from '../servers';
import { StreamViewerMount } from '../streaming/viewer/Mount';
import { listenQuestEvents } from '../competition';
import { ActiveQuests } from '../competition/quests/ActiveQuests';

export { ProfileModal } from '../social/ProfileModal';

// The areas' frame handlers and link hooks are in place before any link starts.
installAreas();

/** The application shell's global hooks after the connectivity watcher, in
 *  their order; they act on the session whenever there is one. */
export function ShellHooks() {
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
  return null;
}

/** The root component's nudge poll. */
export function NudgePoll() {
  useNudgePoll();
  return null;
}

export function SignedIn() {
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
