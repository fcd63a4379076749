// Presence: heartbeat while signed in and the own status sent to friends.
import { useEffect } from 'react';
import { callCommand } from './commands';
import { invoke } from './bridge';
import { sendFrame } from './realtime';
import { useAuthStore } from './stores/auth';
import { useFriendsStore, type FriendPresence } from './stores/friends';
import { usePresenceStore } from './stores/presence';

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

export async function setOwnPresence(token: string, status: string) {
  const uid = useAuthStore.getState().user?.id;
  if (uid) useFriendsStore.getState().actions.setPresence(uid, ownToFriendPresence(status));
  await sendFrame({ type: 'presence.update', presence: status, game: null });
  await callCommand('presence_set', { token, status }).catch(() => undefined);
}

export function usePresenceHeartbeat() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    const beat = () => invoke('presence_heartbeat', { token }).catch(() => undefined);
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
        void setOwnPresence(token, s.status);
      }
    });
  }, [token]);
}
