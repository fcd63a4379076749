// Commands of a party's voice channels and their signalling mailbox.
import type { PartiesCommand } from '../../generated/parties';
import { commandsOf } from '../../shell/bridge/calls';
import type { SignalKind } from '../../shell/voice/mesh';

const parties = commandsOf<PartiesCommand>();

export const partyVoiceApi = {
  join: (channelId: number) => parties.withToken<unknown>('party_voice_join', { channelId }),
  leave: (channelId: number) => parties.withToken<unknown>('party_voice_leave', { channelId }),
  ping: (channelId: number) => parties.withToken<unknown>('party_voice_ping', { channelId }),
  setState: (channelId: number, muted: boolean, deafened: boolean) => parties.withToken<unknown>('party_voice_set_state', { channelId, muted, deafened }),
  list: (channelId: number) => parties.withToken<unknown>('party_voice_list', { channelId }),
  sendSignal: (channelId: number, toUser: number, kind: SignalKind, payload: string) => parties.withToken<unknown>('party_voice_send_signal', { channelId, toUser, kind, payload }),
  consumeSignals: (channelId: number) => parties.withToken<unknown>('party_voice_consume_signals', { channelId }),
};
