// Commands of a group's voice rooms and of the group's stream registry.
// Room commands take the channel id as a number, the registry as text.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../../generated/groups.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import type { SignalKind } from '../../shell/voice/mesh';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);

export const voiceApi = {
  join: (channelId: number) => typed.withToken('group_voice_join', { channelId }),
  leave: (channelId: number) => typed.withToken('group_voice_leave', { channelId }),
  ping: (channelId: number) => typed.withToken('group_voice_ping', { channelId }),
  setState: (channelId: number, muted: boolean, deafened: boolean) => typed.withToken('group_voice_set_state', { channelId, muted, deafened }),
  list: (channelId: number) => typed.withToken('group_voice_list', { channelId }),
  sendSignal: (channelId: number, toUser: number, kind: SignalKind, payload: string) => typed.withToken('group_voice_send_signal', { channelId, toUser, kind, payload }),
  consumeSignals: (channelId: number) => typed.withToken('group_voice_consume_signals', { channelId }),
};

export const streamsApi = {
  publish: (groupId: string, channelId: string, withWebcam: boolean) => typed.withToken('group_stream_publish', { groupId, channelId, withWebcam }),
  unpublish: (channelId: string) => typed.withToken('group_stream_unpublish', { channelId }),
  list: (groupId: string) => typed.withToken('group_stream_list', { groupId }),
};
