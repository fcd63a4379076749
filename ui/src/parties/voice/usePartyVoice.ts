// The voice connection of one open party channel: the shared voice channel
// (../../groups/voice/useVoiceChannel.ts) over the party's voice commands,
// with the channel's voice and stream capabilities and the party's streaming
// right (in a screen-share party only the host shares).
import { useVoiceChannel } from '../../groups/voice/useVoiceChannel';
import type { Presence } from '../../groups';
import type { LocalCapture } from '../../shell/voice/capture';
import type { VoiceEngine } from '../../shell/voice/engine';
import type { Party } from '../logic';
import { partyVoiceApi } from './api';
import { partyVoiceJoining } from './joins';
import { mayStreamIn, SHARE_REFUSED, type VoiceCaps, type VoiceChannel } from './logic';
import { tr } from '../../shell/i18n/tr';

export interface PartyVoice {
  party: Party;
  channel: VoiceChannel;
  myUserId: string;
  presences: Presence[] | null;
  error: string | null;
  caps: VoiceCaps;
  mayStream: boolean;
  inChannel: boolean;
  muted: boolean;
  deafened: boolean;
  busy: boolean;
  mesh: VoiceEngine;
  capture: LocalCapture;
  shareError: string | null;
  speaking: Record<string, boolean>;
  setSpeaking(userId: string, speaking: boolean): void;
  join(): Promise<void>;
  leave(): Promise<void>;
  toggleMute(): void;
  toggleDeaf(): void;
  toggleScreen(): Promise<void>;
  toggleWebcam(): Promise<void>;
}

/** `caps`: the channel's voice and stream capabilities, read once with the
 *  channel's other rights by the view that opened it. */
export function usePartyVoice(party: Party, channel: VoiceChannel, caps: VoiceCaps): PartyVoice {
  const voice = useVoiceChannel(partyVoiceApi, channel.id, `party:${channel.id}`, {
    channelName: channel.name,
    source: 'party',
    shareRefusal: () => (mayStreamIn(party, voice.myUserId) ? null : tr('partyStream.shareRefused', SHARE_REFUSED)),
  });
  const { capture, flagsRef: _flags, inChannelRef: _inside, sendState: _send, ...rest } = voice;
  const join = async () => {
    // The squad's private network comes up with its voice session when the user asked for it.
    partyVoiceJoining();
    await rest.join();
  };
  return { ...rest, join, party, channel, caps, mayStream: mayStreamIn(party, voice.myUserId) && caps.canStream, capture };
}
