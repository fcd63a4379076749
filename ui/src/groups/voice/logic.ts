// Pure rules of the group voice rooms and the Streams section.
import { tr } from '../../shell/i18n/tr';
type Row = Record<string, unknown>;

export interface Presence { userId: string; pseudo: string; avatarUrl: string | null; muted: boolean; deafened: boolean }

const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

/** Reads a participant list; rows without a user id are dropped. */
export function readPresences(raw: unknown): Presence[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((r): Presence[] => {
    if (!r || typeof r !== 'object') return [];
    const row = r as Row;
    const userId = text(row.user_id);
    if (!userId) return [];
    return [{ userId, pseudo: text(row.pseudo) || `User ${userId}`, avatarUrl: typeof row.avatar_url === 'string' && row.avatar_url ? row.avatar_url : null, muted: row.muted === true, deafened: row.deafened === true }];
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

export function readStreams(raw: unknown): StreamRow[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((r): StreamRow[] => {
    if (!r || typeof r !== 'object') return [];
    const row = r as Row;
    const channelId = text(row.channel_id);
    const userId = text(row.user_id);
    if (!channelId || !userId) return [];
    return [{
      channelId, channelName: typeof row.channel_name === 'string' ? row.channel_name : null, userId, pseudo: text(row.user_pseudo) || `User ${userId}`,
      avatar: typeof row.user_avatar === 'string' && row.user_avatar ? row.user_avatar : null, withWebcam: row.with_webcam === true, startedAt: text(row.started_at),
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
