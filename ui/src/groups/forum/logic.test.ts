import { describe, expect, it } from 'vitest';
import { sanitizeForumHtml } from '../../shell/kit/sanitize';
import { categoryArgs, isEmbedAddress, categoryFormError, forumTime, isBodyEmpty, newTopicCategory, readTopicList, searchTopics, topicFromRow, videoEmbedUrl } from './logic';
import { forumCategory, forumTopic } from '../testing';

describe('forum body', () => {
  it.each([
    ['<p>&nbsp;</p><p></p><p> </p>', true],
    ['<p>\u00a0</p>', true],
    ['', true],
    ['<p><img src="https://x.test/a.png" class="forum-image"></p>', false],
    ['<div class="forum-video"><iframe src="https://www.youtube.com/embed/abcdef"></iframe></div>', false],
    ['<table><tbody><tr><td></td></tr></tbody></table>', false],
    ['<p>salut</p>', false],
  ])('%s empty: %s', (html, empty) => expect(isBodyEmpty(html)).toBe(empty));
});

describe('embedded videos', () => {
  const parents = ['localhost', '127.0.0.1'];
  it.each([
    ['https://www.youtube.com/shorts/AbC_12-x', 'https://www.youtube.com/embed/AbC_12-x'],
    ['https://youtube.com/watch?v=dQw4w9WgXcQ&t=3', 'https://www.youtube.com/embed/dQw4w9WgXcQ'],
    ['https://youtu.be/dQw4w9WgXcQ', 'https://www.youtube.com/embed/dQw4w9WgXcQ'],
    ['https://www.youtube.com/watch?v=abc', null],
    ['https://www.twitch.tv/videos/123456', 'https://player.twitch.tv/?video=123456&parent=localhost&parent=127.0.0.1'],
    ['https://www.twitch.tv/streamer/clip/FunnyClip-xy', 'https://clips.twitch.tv/embed?clip=FunnyClip-xy&parent=localhost&parent=127.0.0.1'],
    ['https://vimeo.com/12345', null],
    ['javascript:alert(1)', null],
    ['pas une adresse', null],
  ])('%s → %s', (address, embed) => expect(videoEmbedUrl(address, parents)).toBe(embed));

  it('embeds only the players it makes, and the forum sanitiser keeps them', () => {
    for (const address of ['https://youtu.be/dQw4w9WgXcQ', 'https://www.twitch.tv/videos/123456', 'https://clips.twitch.tv/FunnyClip']) {
      const src = videoEmbedUrl(address, parents) as string;
      expect(isEmbedAddress(src)).toBe(true);
      expect(sanitizeForumHtml(`<div class="forum-video"><iframe src="${src}"></iframe></div>`)).toContain('<iframe');
    }
    expect(isEmbedAddress('https://evil.test/embed')).toBe(false);
    expect(isEmbedAddress('https://www.youtube.com/embed/x?autoplay=1&onload=1')).toBe(false);
  });
});

describe('topic list', () => {
  const topics = [
    topicFromRow(forumTopic({ id: 'a', title: 'Tournoi du dimanche', author_pseudo: 'kai', body: '<p>On joue &amp; on gagne</p>' })),
    topicFromRow(forumTopic({ id: 'b', title: 'Bug du lobby', author_pseudo: 'Mira', body: '<p>Le <b>serveur</b> plante</p>' })),
  ];
  it.each([
    ['tournoi', ['a']],
    ['MIRA', ['b']],
    ['serveur plante', ['b']],
    ['& on', ['a']],
    ['  ', ['a', 'b']],
  ])('search %j finds %j', (q, ids) => expect(searchTopics(topics, q).map((t) => t.id)).toEqual(ids));

  it('reads an answer into the screens\' shape, an absent text as none', () => {
    expect(readTopicList({ categories: [], topics: [] })).toEqual({ categories: [], topics: [] });
    const read = readTopicList({
      categories: [forumCategory({ id: 'c', slug: 'general', name: 'Général', emoji: null, topic_count: 3 })],
      topics: [forumTopic({ id: 't', pinned: true, locked: true, reply_count: 2, author_nickname: 'Kai', last_reply_at: null })],
    });
    expect(read.categories[0]).toMatchObject({ slug: 'general', topicCount: 3, emoji: null });
    expect(read.topics[0]).toMatchObject({ pinned: true, locked: true, replyCount: 2, nickname: 'Kai', lastReplyAt: null });
  });

  it('shows times to the minute in the interface language', () => {
    expect(forumTime('2025-03-01 18:05:09')).toBe('1 mars 2025, 18:05');
    expect(forumTime('hier')).toBe('hier');
    expect(forumTime(null)).toBe('');
  });

  it('puts a new topic in the selected category, else the first, else general', () => {
    const cats = readTopicList({ categories: [forumCategory({ id: '1', slug: 'aide' })], topics: [] }).categories;
    expect(newTopicCategory('bugs', cats)).toBe('bugs');
    expect(newTopicCategory(null, cats)).toBe('aide');
    expect(newTopicCategory(null, [])).toBe('general');
  });
});

describe('category form', () => {
  const ok = { slug: 'Tournois_2024', name: 'Tournois', emoji: '🏆', color: '#abc' };
  it.each([
    [ok, null],
    [{ ...ok, slug: 'a' }, 'Le slug doit faire au moins 2 caractères.'],
    [{ ...ok, slug: 'x'.repeat(65) }, 'Slug trop long (max 64 caractères).'],
    [{ ...ok, slug: 'x'.repeat(64) }, null],
    [{ ...ok, slug: 'Café' }, 'Slug : a-z, 0-9, tirets et underscores uniquement.'],
    [{ ...ok, name: '   ' }, 'Le nom est requis.'],
    [{ ...ok, name: 'é'.repeat(129) }, 'Le nom ne peut excéder 128 caractères.'],
    [{ ...ok, color: '#12G' }, 'Couleur invalide (format #RGB ou #RRGGBB attendu).'],
    [{ ...ok, color: '' }, null],
  ])('%j → %s', (form, error) => expect(categoryFormError(form)).toBe(error));

  it('sends the slug in lower case and blanks as null', () => {
    expect(categoryArgs({ slug: ' Tournois_2024 ', name: ' T ', emoji: ' ', color: '' })).toEqual({ slug: 'tournois_2024', name: 'T', emoji: null, color: null });
  });
});
