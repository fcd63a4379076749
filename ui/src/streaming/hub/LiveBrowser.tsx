// The live-stream browser: every stream on air ("Single"), the multi-channel
// viewer ("Multi"), the TV channels ("Chaînes TV") and the followed
// streamers on air ("Suivis"). The list reloads every 10 s.
import { RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState, Input, ReadFailure, Spinner } from '../../shell/kit';
import { resolveAvatarUrl } from '../../shell/kit/display';
import { useAuthStore } from '../../shell/stores/auth';
import { useReadAgain } from '../../shell/usePolling';
import { groupPageApi } from '../../groups/api';
import { friendsApi, profilesApi } from '../../social/api';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { streamShell } from '../viewer';
import { HubCard } from './Card';
import { useLiveStreams } from './live';
import type { OfficialGame } from '../../generated/groups.records';
import { filterLives, followedIds, gameIcon, type LiveStream } from './logic';
import { MultiViewer } from './MultiViewer';
import { TvChannels } from './TvChannels';

export type LiveMode = 'single' | 'multi' | 'tv' | 'followed';
const MODES: LiveMode[] = ['single', 'multi', 'tv', 'followed'];
const MODE_FR: Record<LiveMode, string> = { single: 'Single', multi: 'Multi', tv: 'Chaînes TV', followed: 'Suivis' };

/** Avatars of the streamers with a numeric user id, asked once each. */
function useStreamerAvatars(lives: LiveStream[]) {
  const [avatars, setAvatars] = useState<Record<string, string | null>>({});
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const s of lives) {
      const id = Number(s.streamerUserId);
      if (!Number.isInteger(id) || id <= 0 || asked.current.has(String(id))) continue;
      asked.current.add(String(id));
      profilesApi.get(id).then(
        (p) => setAvatars((a) => ({ ...a, [String(id)]: resolveAvatarUrl(p.avatar_url) })),
        () => undefined,
      );
    }
  }, [lives]);
  return avatars;
}

const NO_GAMES: OfficialGame[] = [];

/** The official game groups, for the games' icons: those read stay across a
 *  failed read, which runs again once calls answer again. */
export function useOfficialGames() {
  return useReadAgain(groupPageApi.officialGames).data ?? NO_GAMES;
}

const NOBODY = new Set<string>();

/** Who the user follows, for the "Suivis" mode: a failed read says why
 *  (never that nobody followed is live), keeps those read, and runs again
 *  once calls answer again. */
function useFollowed(enabled: boolean) {
  const read = useReadAgain(() => (enabled ? friendsApi.myGraph().then((g) => followedIds({ following: g.following })) : Promise.resolve(NOBODY)), enabled ? 'on' : 'off');
  return { ids: read.data ?? NOBODY, failure: enabled ? read.failure : null, known: read.data !== null };
}

export function LiveCard({ stream, avatar, icon, onOpen }: { stream: LiveStream; avatar: string | null; icon: string; onOpen: (s: LiveStream) => void }) {
  const { t } = useTranslation();
  return (
    <HubCard
      testId="live-card"
      data={{ 'stream-id': stream.customStreamId }}
      thumbnail={stream.thumbnail}
      badge={t('streaming.hub.live.badge', 'Live')}
      count={t('streaming.hub.live.viewers', '{{count}} spectateurs', { count: stream.viewerCount })}
      avatar={{ src: avatar, name: stream.streamerName }}
      lines={[stream.title || stream.streamerName, stream.streamerName, stream.game]}
      trailing={<img className="qzn-hub-game" src={icon} alt="" onError={(e) => ((e.currentTarget as HTMLImageElement).src = '/qu3nzo.png')} />}
      onOpen={() => onOpen(stream)}
    />
  );
}

/** Opens a live stream in the viewer shell: the own broadcast in self view. */
export function openLiveStream(stream: LiveStream) {
  const live = useLiveStreamStore.getState();
  const meta = {
    streamerName: stream.streamerName || '—',
    title: stream.title,
    game: stream.game,
    quality: stream.quality,
    startTime: stream.startTime,
    streamerUserId: stream.streamerUserId !== null && Number(stream.streamerUserId) > 0 ? Number(stream.streamerUserId) : null,
  };
  if (live.status === 'live' && live.streamId === stream.customStreamId) streamShell().openSelfView(stream.customStreamId, meta);
  else streamShell().open(stream.customStreamId, meta);
}

function LiveList({ followedOnly }: { followedOnly: boolean }) {
  const { t } = useTranslation();
  const signedIn = useAuthStore((s) => Boolean(s.token));
  const { lives, error, loading, reload } = useLiveStreams();
  const [search, setSearch] = useState('');
  const games = useOfficialGames();
  const followed = useFollowed(followedOnly && signedIn);
  const avatars = useStreamerAvatars(lives);
  const base = useMemo(() => (followedOnly ? lives.filter((s) => s.streamerUserId !== null && followed.ids.has(String(s.streamerUserId))) : lives), [lives, followed.ids, followedOnly]);
  // Followed streamers never read are not known to be none on air.
  const followedUnknown = followedOnly && followed.failure !== null && !followed.known;
  const shown = useMemo(() => filterLives(base, search), [base, search]);
  return (
    <div className="qzn-hub-body" style={{ padding: 0 }} data-testid="live-list" data-count={base.length}>
      <div className="qzn-hub-row">
        <h3>{followedOnly ? t('streaming.hub.live.titleFollowed', 'Streamers suivis en direct') : t('streaming.hub.live.title', 'Lives en direct')}</h3>
        <span className="qzn-hub-muted" data-testid="live-count">
          {!followedUnknown && t('streaming.hub.live.count', '{{count}} lives', { count: base.length })}
        </span>
        <Input className="qzn-hub-grow" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('streaming.hub.live.search', 'Rechercher un streamer, un titre, un jeu')} aria-label={t('streaming.hub.live.search', 'Rechercher un streamer, un titre, un jeu')} />
        <Button variant="secondary" size="sm" leftIcon={<RefreshCw size={14} />} onClick={() => void reload()} data-testid="live-refresh">
          {t('streaming.hub.live.refresh', 'Rafraîchir')}
        </Button>
      </div>
      {loading && !lives.length && !error ? (
        <Spinner />
      ) : error ? (
        <EmptyState
          title={t('streaming.hub.live.failed', 'Impossible de charger les lives')}
          description={error}
          action={
            <Button size="sm" onClick={() => void reload()}>
              {t('streaming.hub.live.retry', 'Réessayer')}
            </Button>
          }
        />
      ) : followedUnknown ? (
        <ReadFailure testId="live-followed-failure" reason={followed.failure!} />
      ) : !base.length ? (
        followedOnly ? (
          <EmptyState title={t('streaming.hub.live.noFollowed', 'Aucun streamer suivi en direct')} />
        ) : (
          <EmptyState title={t('streaming.hub.live.none', 'Aucun stream en direct')} description={t('streaming.hub.live.noneHint', 'Reviens dans quelques minutes ou lance ton propre stream via Diffuser > Live Qu3nzo.')} />
        )
      ) : !shown.length ? (
        <EmptyState title={t('streaming.hub.live.noResult', 'Aucun résultat')} />
      ) : (
        <ul className="qzn-hub-grid">
          {shown.map((s) => (
            <LiveCard key={s.customStreamId} stream={s} avatar={s.streamerUserId !== null ? avatars[String(s.streamerUserId)] ?? null : null} icon={gameIcon(s.game, games)} onOpen={openLiveStream} />
          ))}
        </ul>
      )}
    </div>
  );
}

export function LiveBrowser() {
  const { t } = useTranslation();
  const [mode, setMode] = useState<LiveMode>('single');
  return (
    <div className="qzn-hub-body" style={{ padding: 0 }} data-testid="live-browser" data-mode={mode}>
      <div className="qzn-hub-chips" role="tablist" aria-label={t('streaming.hub.live.title', 'Lives en direct')}>
        {MODES.map((m) => (
          <button key={m} type="button" role="tab" aria-selected={m === mode} className={m === mode ? 'active' : ''} data-live-mode={m} onClick={() => setMode(m)}>
            {t(`streaming.hub.live.modes.${m}`, MODE_FR[m])}
          </button>
        ))}
      </div>
      {mode === 'single' && <LiveList followedOnly={false} />}
      {mode === 'followed' && <LiveList followedOnly />}
      {mode === 'multi' && <MultiViewer />}
      {mode === 'tv' && <TvChannels />}
    </div>
  );
}
