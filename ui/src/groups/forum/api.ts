// Commands of a group's forum: categories, topics and replies. Ids of
// categories, topics and replies are text.
import type { GroupsCommand } from '../../generated/groups';
import { commandsOf } from '../../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();
type Row = Record<string, unknown>;

export const forumApi = {
  /** The categories with their counts and up to 200 topics, pinned first. */
  topics: (groupId: string, category: string | null) => groups.withToken<Row>('forum_list_topics', { groupId, category }),
  createTopic: (groupId: string, category: string, title: string, body: string) => groups.withToken<Row>('forum_create_topic', { groupId, category, title, body }),
  posts: (topicId: string) => groups.withToken<Row>('forum_list_posts', { topicId }),
  reply: (topicId: string, body: string) => groups.withToken<Row>('forum_create_post', { topicId, body }),
  createCategory: (groupId: string, slug: string, name: string, emoji: string | null, color: string | null) =>
    groups.withToken<unknown>('forum_category_create', { groupId, slug, name, emoji, color }),
  deleteCategory: (forumId: string) => groups.withToken<unknown>('forum_category_delete', { forumId }),
};
