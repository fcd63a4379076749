// Commands of a party's voice channels and their signalling mailbox.
import { PARTIES_REPLY_DECODERS, type PartiesCommandTypes } from '../../generated/parties.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import type { SignalKind } from '../../shell/voice/mesh';

const typed = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);

export const partyVoiceApi = {
  join: (channelId: number) => typed.withToken('party_voice_join', { channelId }),
  leave: (channelId: number) => typed.withToken('party_voice_leave', { channelId }),
  ping: (channelId: number) => typed.withToken('party_voice_ping', { channelId }),
  setState: (channelId: number, muted: boolean, deafened: boolean) => typed.withToken('party_voice_set_state', { channelId, muted, deafened }),
  list: (channelId: number) => typed.withToken('party_voice_list', { channelId }),
  sendSignal: (channelId: number, toUser: number, kind: SignalKind, payload: string) => typed.withToken('party_voice_send_signal', { channelId, toUser, kind, payload }),
  consumeSignals: (channelId: number) => typed.withToken('party_voice_consume_signals', { channelId }),
};
