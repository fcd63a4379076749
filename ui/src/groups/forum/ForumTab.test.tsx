import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forumTopic } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const hostile = '<p>Salut</p><img src="x" onerror="window.__pwned=1"><script>window.__pwned=2</script><a href="javascript:window.__pwned=3">lien</a><iframe src="https://evil.test/"></iframe><table class="forum-table"><tbody><tr><th>A</th></tr><tr><td>1</td></tr></tbody></table>';
const topic = forumTopic({ id: 't1', title: 'Bienvenue', body: hostile, category: 'general', author_pseudo: 'kai', author_nickname: null, author_username_style: null, author_avatar_url: null, created_at: '2025-03-01 18:05:09', last_reply_at: null, reply_count: 0, pinned: true, locked: false });
const categories = [
  { id: 'c1', slug: 'general', name: 'Général', emoji: '💬', color: '#7c8fa6', position: 0, topic_count: 1 },
  { id: 'c2', slug: 'aide', name: 'Aide', emoji: '🆘', color: '#f59e0b', position: 1, topic_count: 0 },
];

async function setUp(keys: string[], locked = false, before: (b: import('../../shell/bridge/double').BridgeDouble) => void = () => undefined) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('forum_list_topics', (a) => ({ categories, topics: a?.category === 'aide' ? [] : [{ ...topic, locked }] }))
    .handle('forum_list_posts', () => ({ topic: { ...topic, locked }, posts: [{ id: 'p1', topic_id: 't1', author_id: 8, author_pseudo: 'mira', author_nickname: null, author_username_style: null, author_avatar_url: null, body: '<p onclick="x()">Réponse <b>grasse</b></p>', created_at: '2025-03-02 09:00:00' }] }))
    .handle('forum_category_delete', () => null)
    .handle('friends_list', () => []);
  before(b);
  const { useGroupsStore } = await import('../stores/groups');
  useGroupsStore.getState().actions.setPermissions('G1', keys);
  const { ForumTab } = await import('./ForumTab');
  render(<ForumTab groupId="G1" />);
  return b;
}

describe('forum tab', () => {
  it('says why topics never read could not be, never that there are none, and lists them once calls answer again', async () => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    const b = await setUp(['send_messages'], false, (double) => double.fail('forum_list_topics', lost));
    expect((await screen.findByRole('alert', {}, { timeout: 20000 })).textContent).toBe(lost);
    expect(screen.queryByText('Aucun topic')).toBeNull();
    expect(screen.queryByText('Chargement…')).toBeNull();
    b.handle('forum_list_topics', () => ({ categories, topics: [topic] }));
    const { invoke } = await import('../../shell/bridge');
    await invoke('friends_list', { token: 'tok' });
    await screen.findByTestId('forum-topic', {}, { timeout: 20000 });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('lists the categories with their counts and shows a thread through the forum sanitiser only', async () => {
    const b = await setUp(['send_messages']);
    const row = await screen.findByTestId('forum-topic', {}, { timeout: 20000 });
    expect(screen.getByRole('tab', { name: /Tous/ }).textContent).toContain('1');
    expect(screen.queryByLabelText(/Supprimer la catégorie/)).toBeNull();
    fireEvent.click(row);
    const thread = await screen.findByTestId('forum-thread');
    await within(thread).findByText('grasse');
    await waitFor(() => expect(thread.querySelector('table')).not.toBeNull());
    expect(thread.querySelector('script')).toBeNull();
    expect(thread.querySelector('[onerror], [onclick]')).toBeNull();
    expect(thread.querySelector('iframe')).toBeNull();
    expect(thread.querySelector('a')?.getAttribute('href') ?? '').not.toMatch(/^javascript:/i);
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
    expect(b.callsOf('forum_list_posts')).toEqual([{ token: 'tok', topicId: 't1' }]);
    expect(within(thread).getByTestId('forum-reply-form')).toBeTruthy();
  });

  it('keeps the topic\'s title in its own direction, in the list and over its thread', async () => {
    await setUp([]);
    const row = await screen.findByTestId('forum-topic', {}, { timeout: 20000 });
    expect(within(row).getByText('Bienvenue').closest('.qzn-forum-title')).not.toBeNull();
    fireEvent.click(row);
    await screen.findByTestId('forum-thread');
    // An isolated run: first strong isolate, the title, pop directional isolate.
    expect(within(screen.getByRole('dialog')).getByRole('heading', { level: 2 }).textContent).toBe('\u2068Bienvenue\u2069');
  });

  it('shows a locked topic without a reply form', async () => {
    await setUp([], true);
    fireEvent.click(await screen.findByTestId('forum-topic', {}, { timeout: 20000 }));
    expect(await screen.findByText('Ce topic est verrouillé — aucune nouvelle réponse possible.')).toBeTruthy();
    expect(screen.queryByTestId('forum-reply-form')).toBeNull();
  });

  it('offers the category tools to holders of create_forum_category; a non-empty category is not deleted', async () => {
    const b = await setUp(['create_forum_category']);
    await screen.findByTestId('forum-topic', {}, { timeout: 20000 });
    fireEvent.click(screen.getByLabelText('Supprimer la catégorie Général'));
    expect(b.callsOf('forum_category_delete')).toEqual([]);
    fireEvent.click(screen.getByRole('tab', { name: /Aide/ }));
    await screen.findByText('Aucun topic');
    fireEvent.click(screen.getByLabelText('Supprimer la catégorie Aide'));
    await waitFor(() => expect(b.callsOf('forum_category_delete')).toEqual([{ token: 'tok', forumId: 'c2' }]));
    // Deleting the selected category goes back to every topic.
    await waitFor(() => expect(b.callsOf('forum_list_topics').at(-1)).toMatchObject({ category: null }));
  });
});
