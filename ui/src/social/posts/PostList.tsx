// A list of post cards loaded by one command (a profile's posts, a place's
// posts), with the same actions and conversation viewer as the feed.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { EmptyState, Spinner } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useReloadWhenBack } from '../../shell/usePolling';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useIsStaff } from '../../accounts';
import { groupLinks } from '../served';
import { usePostActions } from './actions';
import type { FeedPost } from '../../generated/social.records';
import { toPosts, type Post } from './model';
import { PostCard } from './PostCard';
import { PostViewer } from './PostViewer';
import './posts.css';

export function openGroupByTag(tag: string) {
  const name = tag.trim().replace(/^#/, '').toLowerCase();
  const id = groupLinks().idNamed(name);
  if (!id) return;
  groupLinks().open(id);
  useNavigationStore.getState().actions.setNavTab('groupes');
}

export function PostList({ load, loadingText = tr('postExtras.loadingPosts', 'Chargement des posts…'), errorTitle = tr('postExtras.postsUnavailable', 'Posts indisponibles'), empty, onCount }: {
  load: () => Promise<FeedPost[]>; loadingText?: string; errorTitle?: string; empty: [string, string?]; onCount?(n: number): void;
}) {
  const me = useAuthStore((s) => s.user?.id ?? null);
  const staff = useIsStaff();
  const [posts, setPostsState] = useState<Post[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [viewer, setViewer] = useState<Post | null>(null);
  const reload = useCallback(() => {
    load().then((v) => { setPostsState(toPosts(v)); setError(null); }, (e) => setError(errorText(e)));
    // The loader is fixed by the owner, which keys this component.
  }, []);
  useEffect(reload, [reload]);
  // Posts that failed while the client or its database could not be reached
  // load again as soon as calls answer again.
  useReloadWhenBack(reload, !!error);
  useEffect(() => {
    if (posts) onCount?.(posts.length);
  }, [posts?.length]);
  const setPosts = useCallback((u: (p: Post[]) => Post[]) => setPostsState((cur) => u(cur ?? [])), []);
  const actions = usePostActions(setPosts, reload);
  if (error) return <EmptyState title={errorTitle} description={error} />;
  if (!posts) return <div className="qzn-row"><Spinner /> <small>{loadingText}</small></div>;
  if (!posts.length) return <EmptyState title={empty[0]} description={empty[1]} />;
  return (
    <div className="qzn-feed-items" data-testid="post-list">
      {posts.map((p) => (
        <PostCard key={p.id} post={p} currentUserId={me} moderator={staff} onMention={openGroupByTag} onHashtag={openGroupByTag}
          onBookmark={(x, b) => void actions.bookmark(x, b)} onVote={(x, o) => void actions.vote(x, o)} onReact={(x, k) => void actions.react(x, k)}
          onOpenViewer={setViewer} onOpenOriginal={(id) => { const f = posts.find((x) => x.id === id); if (f) setViewer(f); }} onEdit={actions.edit} onDelete={actions.remove} />
      ))}
      <PostViewer open={viewer !== null} post={viewer} onClose={() => setViewer(null)} onCount={actions.setComments} />
    </div>
  );
}
