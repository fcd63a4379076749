// Presence: heartbeat while signed in, the own status sent to friends,
// friends' presence polled, automatic away after a long idle time, the nudge
// poll, and the own status as the user menu shows it.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { presenceApi } from './api';
import { sendFrame } from '../shell/realtime';
import { useAuthStore } from '../shell/stores/auth';
import { useFriendsStore, type FriendPresence } from './stores/friends';
import { useLiveStreamStore } from '../shell/stores/liveStream';
import { useNudgeStore } from './stores/nudges';
import { STATUS_INFO, usePresenceStore } from './stores/presence';

export function ownToFriendPresence(status: string): FriendPresence {
  if (status === 'online') return 'online';
  if (status === 'busy' || status === 'invisible') return 'dnd';
  if (status === 'offline') return 'offline';
  return 'idle';
}

export function serverToFriendPresence(status: string): FriendPresence {
  if (status === 'online') return 'online';
  if (status === 'busy' || status === 'phone') return 'dnd';
  if (status === 'offline' || status === 'invisible') return 'offline';
  return 'idle';
}

const GAME_NAMES: Record<string, string> = {
  cs2: 'Counter-Strike 2',
  'rocket-league': 'Rocket League',
  minecraft: 'Minecraft',
  'league-of-legends': 'League of Legends',
  valorant: 'Valorant',
  'apex-legends': 'Apex Legends',
  fortnite: 'Fortnite',
  'gta-v': 'GTA V',
  dota2: 'Dota 2',
  overwatch: 'Overwatch',
  wow: 'World of Warcraft',
  rust: 'Rust',
  pubg: 'PUBG',
  'among-us': 'Among Us',
  warzone: 'Call of Duty: Warzone',
  destiny2: 'Destiny 2',
  'elden-ring': 'Elden Ring',
};

/** The display name of a game slug ("gta-v" → "GTA V", "my_game" → "My Game"). */
export function gameName(slug: string): string {
  return (
    GAME_NAMES[slug] ??
    slug
      .split(/[-_]/)
      .filter(Boolean)
      .map((p) => p.charAt(0).toUpperCase() + p.slice(1))
      .join(' ')
  );
}

export async function setOwnPresence(status: string) {
  const uid = useAuthStore.getState().user?.id;
  if (uid) useFriendsStore.getState().actions.setPresence(uid, ownToFriendPresence(status));
  await sendFrame({ type: 'presence.update', presence: status, game: null });
  await presenceApi.set(status).catch(() => undefined);
}

export function usePresenceHeartbeat() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    const beat = () => presenceApi.heartbeat().catch(() => undefined);
    void beat();
    const timer = setInterval(beat, 60_000);
    return () => clearInterval(timer);
  }, [token]);
  useEffect(() => {
    if (!token) return;
    let previous = usePresenceStore.getState().status;
    return usePresenceStore.subscribe((s) => {
      if (s.status !== previous) {
        previous = s.status;
        void setOwnPresence(s.status);
      }
    });
  }, [token]);
}

/** A periodic task that never overlaps itself: a tick is skipped while the
 *  previous one still runs, and every failure waits for the next tick. */
function every(intervalMs: number, body: () => Promise<unknown>) {
  let running = false;
  let stopped = false;
  const run = async () => {
    if (stopped || running) return;
    running = true;
    try {
      await body();
    } catch {
      /* background work fails silently */
    } finally {
      running = false;
    }
  };
  void run();
  const timer = setInterval(run, intervalMs);
  return {
    run,
    stop() {
      stopped = true;
      clearInterval(timer);
    },
  };
}

export const FRIENDS_PRESENCE_POLL_MS = 15_000;

/** Friends' presence: at once, every 15 s and when the page shows again. */
export function startFriendsPresencePoll(): () => void {
  const task = every(FRIENDS_PRESENCE_POLL_MS, async () => {
    if (typeof document !== 'undefined' && document.hidden) return;
    const ids = useFriendsStore
      .getState()
      .friends.map((f) => f.userId)
      .filter((id) => /^\d+$/.test(id) && Number(id) > 0)
      .map(Number);
    if (ids.length === 0) return;
    const answer = await presenceApi.query(ids);
    const friends = useFriendsStore.getState();
    for (const row of answer) {
      const id = String(row.user_id);
      const value = serverToFriendPresence(row.status);
      if (friends.presence[id] !== value) friends.actions.setPresence(id, value);
    }
  });
  const onVisibility = () => {
    if (!document.hidden) void task.run();
  };
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    task.stop();
    document.removeEventListener('visibilitychange', onVisibility);
  };
}

export const IDLE_CHECK_MS = 30_000;
export const AWAY_AFTER_S = 900;

let leaveVoiceOnAway: (() => void) | null = null;
/** The voice engine registers how to leave its channel when the user goes away. */
export function setLeaveVoiceOnAway(fn: (() => void) | null) {
  leaveVoiceOnAway = fn;
}

/** Automatic away: "online" becomes "away" after 15 idle minutes and comes
 *  back on activity; a status the user chose is never touched. The status
 *  change itself is published by the heartbeat's subscription. */
export function startAutoAway(): () => void {
  let autoAway = false;
  const task = every(IDLE_CHECK_MS, async () => {
    const idle = await presenceApi.idleSeconds();
    const presence = usePresenceStore.getState();
    if (!autoAway && idle >= AWAY_AFTER_S && presence.status === 'online') {
      presence.actions.setStatus('away');
      autoAway = true;
      leaveVoiceOnAway?.();
    } else if (autoAway && idle < AWAY_AFTER_S) {
      autoAway = false;
      if (presence.status === 'away') presence.actions.setStatus('online');
    }
  });
  return task.stop;
}

// Every open client asks the shared database: a Wizz shows within ten
// seconds, at half the reads of five.
export const NUDGE_POLL_MS = 10_000;


/** Nudges received: the first answer after sign-in only sets the starting
 *  point, so old nudges are never replayed. */
export function startNudgePoll(): () => void {
  let lastId: number | null = null;
  let first = true;
  const task = every(NUDGE_POLL_MS, async () => {
    const rows = await presenceApi.nudges(lastId);
    const wasFirst = first;
    first = false;
    for (const row of rows) {
      const id = Number(row.id);
      if (!Number.isFinite(id)) continue;
      if (!wasFirst) {
        const at = Date.parse(row.created_at);
        useNudgeStore.getState().actions.receive({
          id: String(id),
          peerId: row.sender_id,
          peerName: row.sender_pseudo || row.sender_id,
          at: Number.isFinite(at) ? at : Date.now(),
        });
      }
      lastId = lastId === null ? id : Math.max(lastId, id);
    }
  });
  return task.stop;
}

/** Runs `start` while signed in, afresh for each session. */
function useWhileSignedIn(start: () => () => void) {
  const token = useAuthStore((s) => s.token);
  useEffect(() => (token ? start() : undefined), [token, start]);
}

export const useFriendsPresencePoll = () => useWhileSignedIn(startFriendsPresencePoll);
export const useAutoAway = () => useWhileSignedIn(startAutoAway);
export const useNudgePoll = () => useWhileSignedIn(startNudgePoll);

export interface PresenceDisplay { label: string; color: string }

type Translate = (key: string, french: string, values?: Record<string, string>) => string;
const french: Translate = (_key, text, values) => text.replace(/\{\{(\w+)\}\}/g, (_m, k: string) => values?.[k] ?? '');

export function ownPresenceDisplay(
  input: { liveStatus: string; liveGame: string | null; detectedGame: string | null; status: keyof typeof STATUS_INFO },
  t: Translate = french,
): PresenceDisplay {
  if (input.liveStatus === 'live') return { label: t('status.streamingOn', 'Stream sur {{game}}', { game: input.liveGame ? gameName(input.liveGame) : 'Qu3nzo' }), color: '#a855f7' };
  if (input.detectedGame) return { label: t('status.playing', 'Joue à {{game}}', { game: gameName(input.detectedGame) }), color: '#57b6ff' };
  const status = STATUS_INFO[input.status] ? input.status : 'online';
  return { label: t(`status.${status}`, STATUS_INFO[status].label), color: STATUS_INFO[status].color };
}

/** The own status as the user menu and the avatar ring show it. */
export function useOwnPresenceDisplay(): PresenceDisplay {
  const { t } = useTranslation();
  const liveStatus = useLiveStreamStore((s) => s.status);
  const liveGame = useLiveStreamStore((s) => s.game);
  const detectedGame = useFriendsStore((s) => s.myGame);
  const status = usePresenceStore((s) => s.status);
  return ownPresenceDisplay({ liveStatus, liveGame, detectedGame, status }, (key, text, values) => t(key, text, values ?? {}));
}
