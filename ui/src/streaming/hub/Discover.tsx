// "Découvrir": one feed of published videos, journals, articles, the
// streams on air and trending highlights, newest first, refreshed every
// 60 s. "Lives" shows the live browser instead.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { EmptyState, Input, ReadFailure, Spinner } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { usePolling, useReloadWhenBack } from '../../shell/usePolling';
import { contentReads, unlessOffered } from '../../social/api';
import { videoReads } from '../api';
import { HubCard } from './Card';
import { fetchLiveStreams } from './live';
import { LiveBrowser, openLiveStream } from './LiveBrowser';
import { buildFeed, FEED_FILTERS, type FeedFilter, type FeedItem, filterFeed, type LiveStream } from './logic';

export const DISCOVER_REFRESH_MS = 60000;
// A read this client does not offer adds nothing to the feed; any other
// failure is the feed's (`unlessOffered`).
const KIND_FR: Record<FeedItem['type'], string> = { video: 'Vidéo', journal: 'Journal', article: 'Article', live: 'Live', highlight: 'Highlight' };

function FeedCard({ item, onOpenLive }: { item: FeedItem; onOpenLive: (s: LiveStream) => void }) {
  const { t } = useTranslation();
  return (
    <HubCard
      testId="feed-item"
      data={{ type: item.type, id: item.id }}
      thumbnail={item.thumbnail}
      badge={t(`streaming.hub.discover.kinds.${item.type}`, KIND_FR[item.type])}
      badgeTone={item.type === 'live' ? 'live' : 'tv'}
      count={item.meta || undefined}
      avatar={{ src: item.authorAvatar, name: item.author }}
      lines={[item.title, item.author, item.excerpt]}
      onOpen={() => item.live && onOpenLive(item.live)}
    />
  );
}

export function Discover() {
  const { t } = useTranslation();
  const signedIn = useAuthStore((s) => Boolean(s.token));
  const [filter, setFilter] = useState<FeedFilter>('all');
  const [search, setSearch] = useState('');
  const [items, setItems] = useState<FeedItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const [v, j, a, l, h] = await Promise.all([
        unlessOffered(videoReads.published()),
        contentReads.journalsPublished(),
        contentReads.articlesPublished(),
        fetchLiveStreams().catch(() => [] as LiveStream[]),
        unlessOffered(videoReads.highlightsTrending()),
      ]);
      if (!alive.current) return;
      setItems(buildFeed({ videos: v, journals: j, articles: a, lives: l, highlights: h }));
      setError(null);
    } catch (e) {
      // What the feed showed stays: none of it is known to be gone.
      if (alive.current) setError(errorText(e) || t('streaming.hub.discover.failed', 'Échec hydratation'));
    }
  }, [t]);
  useEffect(() => {
    if (signedIn && filter !== 'live') void load();
  }, [signedIn, filter, load]);
  usePolling(load, DISCOVER_REFRESH_MS, signedIn && filter !== 'live');
  useReloadWhenBack(load, error !== null && signedIn && filter !== 'live');

  const shown = useMemo(() => filterFeed(items ?? [], filter, search), [items, filter, search]);
  return (
    <div className="qzn-hub-body" style={{ padding: 0 }} data-testid="hub-discover" data-filter={filter}>
      <div className="qzn-hub-row">
        <div className="qzn-hub-chips" role="tablist">
          {FEED_FILTERS.map((f) => (
            <button key={f.id} type="button" role="tab" aria-selected={f.id === filter} className={f.id === filter ? 'active' : ''} data-filter={f.id} onClick={() => setFilter(f.id)}>
              {t(`streaming.hub.discover.filters.${f.id}`, f.label)}
            </button>
          ))}
        </div>
        {filter !== 'live' && (
          <Input className="qzn-hub-grow" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('streaming.hub.discover.search', 'Rechercher (titre, auteur, tags)')} aria-label={t('streaming.hub.discover.search', 'Rechercher (titre, auteur, tags)')} />
        )}
      </div>
      {filter === 'live' ? (
        <LiveBrowser />
      ) : !signedIn ? (
        <EmptyState title={t('streaming.hub.discover.signedOut', 'Connecte-toi pour voir le flux.')} />
      ) : items === null && error !== null ? (
        <ReadFailure testId="hub-feed-failure" title={t('streaming.hub.discover.failed', 'Échec hydratation')} reason={error} />
      ) : items === null ? (
        <Spinner />
      ) : (
        <>
          {error !== null && <p role="alert" data-testid="hub-feed-failure">{t('streaming.hub.discover.failed', 'Échec hydratation')} · {error}</p>}
          {!shown.length ? (
            <EmptyState title={t('streaming.hub.discover.empty', 'Aucun contenu pour ces filtres.')} />
          ) : (
            <ul className="qzn-hub-grid" data-testid="hub-feed">
              {shown.map((i) => (
                <FeedCard key={i.id} item={i} onOpenLive={openLiveStream} />
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
