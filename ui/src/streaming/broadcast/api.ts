// Commands the live broadcast calls: telling followers that the stream
// started. Everything else of a broadcast goes to the signalling server.
import type { SocialCommand } from '../../generated/social';
import { commandsOf } from '../../shell/bridge/calls';

const social = commandsOf<SocialCommand>();

export const liveApi = {
  notifyLiveStart: (title: string, gameSlug: string | null) => social.withToken('relations_notify_live_start', { title, game: gameSlug }),
};
