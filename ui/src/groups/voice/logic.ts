// Pure rules of the group voice rooms and the Streams section.
import type { GroupStreamPublisher, VoicePresence } from '../../generated/groups.records';
import { tr } from '../../shell/i18n/tr';

export interface Presence { userId: string; pseudo: string; avatarUrl: string | null; muted: boolean; deafened: boolean }

/** A participant as every voice room answers it (a group or party channel, a call). */
export type PresenceRow = Pick<VoicePresence, 'user_id' | 'pseudo' | 'avatar_url' | 'muted' | 'deafened'>;

/** Reads a participant list; a participant without a pseudo is shown as "User <id>". */
export function readPresences(rows: PresenceRow[]): Presence[] {
  return rows.map((r) => {
    const userId = String(r.user_id);
    return { userId, pseudo: r.pseudo || `User ${userId}`, avatarUrl: r.avatar_url || null, muted: r.muted, deafened: r.deafened };
  });
}

export interface VoiceFlags { muted: boolean; deafened: boolean }

export const toggledMute = (f: VoiceFlags): VoiceFlags => ({ ...f, muted: !f.muted });
/** Deafening also mutes; hearing again leaves the microphone as it was. */
export const toggledDeaf = (f: VoiceFlags): VoiceFlags => (f.deafened ? { ...f, deafened: false } : { muted: true, deafened: true });

/** The flags the server holds for the caller, when they differ from the local ones. */
export function serverFlags(presences: Presence[], me: string, local: VoiceFlags): VoiceFlags | null {
  const row = presences.find((p) => p.userId === me);
  if (!row || (row.muted === local.muted && row.deafened === local.deafened)) return null;
  return { muted: row.muted, deafened: row.deafened };
}

export const cardState = (p: VoiceFlags) => (p.deafened ? 'Sourdine' : p.muted ? 'Muet' : 'Connecté');
/** The state a card shows, in the interface language. */
export const cardStateLabel = (p: VoiceFlags) =>
  p.deafened ? tr('groupVoice.state.deafened', 'Sourdine') : p.muted ? tr('groupVoice.state.muted', 'Muet') : tr('groupVoice.state.connected', 'Connecté');

export interface StreamRow { channelId: string; channelName: string | null; userId: string; pseudo: string; avatar: string | null; withWebcam: boolean; startedAt: string }
export interface StreamChannel { channelId: string; channelName: string; streams: StreamRow[] }

/** Reads the live publishers; a publisher without a channel is left out. */
export function readStreams(rows: GroupStreamPublisher[]): StreamRow[] {
  return rows.flatMap((r): StreamRow[] => {
    if (!r.channel_id) return [];
    const userId = String(r.user_id);
    return [{
      channelId: r.channel_id, channelName: r.channel_name, userId, pseudo: r.user_pseudo || `User ${userId}`, avatar: r.user_avatar || null, withWebcam: r.with_webcam,
      startedAt: r.started_at,
    }];
  });
}

/** The live publishers by channel, in the order the server answered them. */
export function streamsByChannel(rows: StreamRow[]): StreamChannel[] {
  const out = new Map<string, StreamChannel>();
  for (const r of rows) {
    const c = out.get(r.channelId) ?? { channelId: r.channelId, channelName: r.channelName ?? r.channelId, streams: [] };
    c.streams.push(r);
    out.set(r.channelId, c);
  }
  return [...out.values()];
}

/** A long broadcast is announced again before the listing's six hours pass. */
export const REPUBLISH_MS = 30 * 60 * 1000;
