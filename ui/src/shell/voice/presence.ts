// The participants of a voice room as every room answers them (a group or
// party channel, a call), and the microphone and headset flags the caller
// sends and the server holds.
import type { VoicePresence } from '../../generated/groups.records';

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
