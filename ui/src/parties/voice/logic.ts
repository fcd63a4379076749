// Pure rules of a party channel's voice and stream tabs.
import type { ChannelCaps } from '../../generated/parties.records';
import { tr } from '../../shell/i18n/tr';
import type { Party } from '../logic';

export interface VoiceChannel { id: number; name: string; kind: string }

/** The capabilities the tabs need; a failed read allows (the back end still refuses). */
export interface VoiceCaps { canVoice: boolean; canStream: boolean }
export const OPEN_VOICE_CAPS: VoiceCaps = { canVoice: true, canStream: true };
export function voiceCapsFromRow(r: ChannelCaps | null): VoiceCaps {
  return r ? { canVoice: r.can_voice, canStream: r.can_stream } : OPEN_VOICE_CAPS;
}

/** Any member streams, except in a screen-share party where only the host does. */
export const mayStreamIn = (party: Pick<Party, 'partyType' | 'hostUserId'>, me: string) => party.partyType !== 'share' || party.hostUserId === me;

export const SHARE_REFUSED = 'Seul le créateur peut diffuser dans cette partie.';

/** The card's state (its data attribute keeps these French words). */
export function voiceCardState(p: { muted: boolean; deafened: boolean }, speaking: boolean): string {
  if (p.deafened) return 'Sourdine';
  if (p.muted) return 'Muet';
  return speaking ? 'Parle…' : 'Connecté';
}

/** The card's state text in the interface language. */
export function voiceCardLabel(p: { muted: boolean; deafened: boolean }, speaking: boolean): string {
  if (p.deafened) return tr('groupVoice.state.deafened', 'Sourdine');
  if (p.muted) return tr('groupVoice.state.muted', 'Muet');
  return speaking ? tr('partyStream.speaking', 'Parle…') : tr('groupVoice.state.connected', 'Connecté');
}

/** The stream tab's title. */
export function streamTitle(o: { mayStream: boolean; screen: boolean; camera: boolean; channel: string }): string {
  const channel = o.channel;
  if (!o.mayStream) return tr('partyStream.title.host', 'Diffusion du créateur — #{{channel}}', { channel });
  if (o.screen) return tr('partyStream.title.screen', '🔴 Tu partages ton écran dans #{{channel}}', { channel });
  if (o.camera) return tr('partyStream.title.camera', '🔴 Ta caméra est partagée dans #{{channel}}', { channel });
  return tr('partyStream.title.idle', 'Partage écran ou caméra dans #{{channel}}', { channel });
}

/** A gain 0..2 as the slider's percentage, in steps of 5. */
export const gainToPercent = (gain: number) => Math.round((gain * 100) / 5) * 5;
export const percentToGain = (percent: number) => Math.min(200, Math.max(0, Math.round(percent / 5) * 5)) / 100;
