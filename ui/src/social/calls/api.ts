// Commands of one-to-one calls: ringing, the incoming calls, the status the
// caller polls, answering and hanging up, and the call's voice session.
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes } from '../../generated/social.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import type { SignalKind } from '../../shell/voice/mesh';

const social = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);

export const callsApi = {
  ring: (peerUserId: number, video: boolean) => social.withToken('call_ring', { peerUserId, video }),
  inbox: () => social.withToken('call_inbox'),
  ringStatus: (callSessionId: number) => social.withToken('call_ring_status', { callSessionId }),
  respond: (callSessionId: number, accept: boolean) => social.withToken('call_respond', { callSessionId, accept }),
  hangup: (callSessionId: number) => social.withToken('call_hangup', { callSessionId }),
  join: (callSessionId: number) => social.withToken('call_voice_join', { callSessionId }),
  list: (callSessionId: number) => social.withToken('call_voice_list', { callSessionId }),
  ping: (callSessionId: number) => social.withToken('call_voice_ping', { callSessionId }),
  setState: (callSessionId: number, muted: boolean, deafened: boolean) => social.withToken('call_voice_set_state', { callSessionId, muted, deafened }),
  sendSignal: (callSessionId: number, toUser: number, kind: SignalKind, payload: string) =>
    social.withToken('call_voice_send_signal', { callSessionId, toUser, kind, payload }),
  consumeSignals: (callSessionId: number) => social.withToken('call_voice_consume_signals', { callSessionId }),
};
