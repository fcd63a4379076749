// Commands the live broadcast calls: telling followers that the stream
// started (the count of those told). Everything else of a broadcast goes to
// the signalling server.
import { SOCIAL_REPLY_DECODERS, type SocialCommandTypes } from '../../generated/social.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const social = typedCommandsOf<SocialCommandTypes>(SOCIAL_REPLY_DECODERS);

export const liveApi = {
  notifyLiveStart: (title: string, gameSlug: string | null) => social.withToken('relations_notify_live_start', { title, game: gameSlug }),
};
