import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { feedPost } from '../testing';
import { toPost } from './model';
import { PostCard } from './PostCard';

beforeAll(() => {
  initI18n();
  installBridgeDouble();
});
afterEach(cleanup);

describe('post card', () => {
  it('keeps the text of a reposted post in its own direction', () => {
    const original = { id: 3, username: 'lea', avatar_url: null, author_username_style: null, content: 'Qui joue ce soir ?', media_type: '', media_url: '', created_at: '30 Dec 2026, 09:58' };
    const post = toPost(feedPost({ id: 4, user_id: 9, username: 'kai', content: 'Moi ! J’arrive.', created_at: '30 Dec 2026, 10:02', original_post: original }));
    render(<PostCard post={post} currentUserId={null} />);
    const repost = screen.getByTestId('post-original');
    expect(within(repost).getByText('Qui joue ce soir ?').classList.contains('qzn-user-text')).toBe(true);
  });
});
