// The moderation panel of a streamer and their moderators.
export type ModerationTab = 'mods' | 'reports' | 'followers' | 'subs' | 'history';

export function ModerationPanel({ streamerUserId, initialTab = 'mods' }: { streamerUserId: number | string; initialTab?: ModerationTab }) {
  return <section className="qzn-modpanel" data-testid="moderation-panel" data-streamer={String(streamerUserId)} data-tab={initialTab} />;
}
