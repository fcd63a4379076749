// What the post card asks of the list that holds it: like, bookmark, vote,
// react (optimistic), edit and delete, each with its toast, applied to the
// list through its setter. The feed, the profile and the globe share it.
import { useMemo, useRef } from 'react';
import { errorText, isRefusal } from '../../shell/bridge';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { postsApi } from '../api';
import { toPoll, toggledReaction, toSummary, type Post, type ReactionState } from './model';

type SetPosts = (update: (posts: Post[]) => Post[]) => void;
const signedIn = () => !!useAuthStore.getState().token;
const warn = (title: string) => showToast({ variant: 'warning', title, durationMs: 2200, userError: true });

export interface PostActions {
  like(post: Post, liked: boolean): Promise<void>;
  bookmark(post: Post, bookmarked: boolean): Promise<void>;
  vote(post: Post, option: number | string): Promise<void>;
  react(post: Post, kind: string): Promise<void>;
  edit(post: Post, content: string): Promise<void>;
  remove(post: Post): Promise<void>;
  setComments(postId: number, count: number): void;
}

export function usePostActions(setPosts: SetPosts, reload: () => void): PostActions {
  const pending = useRef(new Set<string>());
  const reloadRef = useRef(reload);
  reloadRef.current = reload;
  return useMemo(() => {
    const patch = (id: number, p: Partial<Post>) => setPosts((list) => list.map((x) => (x.id === id ? { ...x, ...p } : x)));
    return {
      like: async (post, liked) => {
        if (!signedIn()) {
          warn('Connecte-toi pour réagir');
          reloadRef.current();
          return;
        }
        try {
          const r = await postsApi.like(post.id, liked);
          patch(r.post_id, { likes: r.likes, liked_by_me: r.liked });
        } catch (e) {
          showToast({ variant: 'danger', title: 'Échec du like', description: errorText(e) || 'Réessaie dans un instant', durationMs: 3000 });
          reloadRef.current();
        }
      },
      bookmark: async (post, bookmarked) => {
        if (!signedIn()) {
          warn('Connecte-toi pour sauvegarder');
          reloadRef.current();
          return;
        }
        try {
          const r = await postsApi.bookmark(post.id, bookmarked);
          patch(r.post_id, { bookmarked_by_me: r.bookmarked });
        } catch (e) {
          showToast({ variant: 'danger', title: 'Échec du favori', description: errorText(e) || 'Réessaie dans un instant', durationMs: 3000 });
          reloadRef.current();
        }
      },
      vote: async (post, option) => {
        if (!signedIn()) {
          warn('Connecte-toi pour voter');
          return;
        }
        const index = typeof option === 'string' ? parseInt(option, 10) : option;
        if (!Number.isFinite(index) || index < 0) {
          warn('Option invalide');
          return;
        }
        try {
          const poll = toPoll(await postsApi.vote(post.id, index));
          if (poll) patch(post.id, { poll });
        } catch (e) {
          const text = errorText(e);
          if (isRefusal(e, 'POLL_ALREADY_VOTED')) showToast({ variant: 'warning', title: 'Vote déjà enregistré', durationMs: 2800, userError: true });
          else showToast({ variant: 'danger', title: 'Échec du vote', description: text, durationMs: 2800 });
        }
      },
      react: async (post, kind) => {
        if (!signedIn()) {
          warn('Connecte-toi pour réagir');
          return;
        }
        const key = `${post.id}:${kind}`;
        if (pending.current.has(key)) return;
        pending.current.add(key);
        let before: ReactionState | null = null;
        setPosts((list) => list.map((x) => {
          if (x.id !== post.id) return x;
          before = { my_reaction: x.my_reaction, my_reactions: x.my_reactions, reactions_summary: x.reactions_summary };
          return { ...x, ...toggledReaction(x, kind) };
        }));
        try {
          const r = await postsApi.react(post.id, kind);
          patch(r.post_id, { my_reaction: r.my_reaction, my_reactions: r.my_reactions, reactions_summary: toSummary(r.reactions_summary) });
        } catch (e) {
          if (before) patch(post.id, before);
          showToast({ variant: 'danger', title: 'Échec de la réaction', description: errorText(e), durationMs: 2800 });
        } finally {
          pending.current.delete(key);
        }
      },
      edit: async (post, content) => {
        if (!signedIn()) throw new Error('Connecte-toi pour modifier');
        await postsApi.update(post.id, content);
        patch(post.id, { content });
      },
      remove: async (post) => {
        if (!signedIn()) throw new Error('Connecte-toi pour supprimer');
        await postsApi.remove(post.id);
        setPosts((list) => list.filter((x) => x.id !== post.id));
      },
      setComments: (postId, count) => patch(postId, { comments: count }),
    };
  }, [setPosts]);
}
