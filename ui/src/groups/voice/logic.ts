// Pure rules of the group voice rooms and the Streams section.
import type { GroupStreamPublisher } from '../../generated/groups.records';
import { tr } from '../../shell/i18n/tr';
import type { VoiceFlags } from '../../shell/voice/presence';

// The participants and flags every voice room shares are the shell's.
export { readPresences, serverFlags, toggledDeaf, toggledMute, type Presence, type PresenceRow, type VoiceFlags } from '../../shell/voice/presence';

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
