// Records of the social commands as the back end answers them, for the tests:
// every field present, the given ones over neutral values.
import type { Article, ExpiringMedia, FeedPost, Journal, PublicProfile, SearchResults } from '../generated/social.records';

export const publicProfile = (o: Partial<PublicProfile> & Pick<PublicProfile, 'user_id'>): PublicProfile => ({
  pseudo: 'joueur', nickname: '', avatar_url: null, banner_url: null, bio: null, country: null, city: null, joined_at: '2026-01-01T00:00:00Z', tier: 'normal',
  username_style: null, ...o,
});

export const expiringMedia = (o: Partial<ExpiringMedia> & Pick<ExpiringMedia, 'kind' | 'id' | 'expired' | 'grace_until'>): ExpiringMedia => ({
  label: 'média', url: 'https://media.example/m.mp4', expires_at: '2026-12-01 00:00:00', ...o,
});

export const searchResults = (o: Partial<SearchResults> = {}): SearchResults => ({
  users: [], groups: [], parties: [], posts: [], total: 0, incomplete: [], incomplete_reason: null, ...o,
});

export const feedPost = (o: Partial<FeedPost> & Pick<FeedPost, 'id'>): FeedPost => ({
  user_id: 1, username: 'joueur', avatar_url: null, content: '', city: '', country: '', department: '', created_at: '2026-12-01 10:00:00', likes: 0, comments: 0,
  media_type: 'text', media_url: null, scope: 'world', liked_by_me: false, bookmarked_by_me: false, poll: null, reactions_summary: {}, my_reaction: null, my_reactions: [],
  original_post: null, article_title: null, article_cover_url: null, gallery_json: null, author_tier: 'normal', author_username_style: null, ...o,
});

export const journalRecord = (o: Partial<Journal> = {}): Journal => ({
  id: 1, author_id: 1, author_username: '', author_avatar_url: null, title: '', description: null, cover_url: null, status: 'published', tags: null,
  group_id: null, created_at: '', updated_at: '', ...o,
});

export const articleRecord = (o: Partial<Article> = {}): Article => ({
  id: 1, author_id: 1, author_username: '', author_avatar_url: null, title: '', slug: '', excerpt: null, content_md: null, cover_url: null, tags: null,
  category: null, status: 'published', published_at: null, views: 0, created_at: '', updated_at: '', ...o,
});
