// Commands of a group's forum: categories, topics and replies. Ids of
// categories, topics and replies are text.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../../generated/groups.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);

export const forumApi = {
  /** The categories with their counts and up to 200 topics, pinned first. */
  topics: (groupId: string, category: string | null) => typed.withToken('forum_list_topics', { groupId, category }),
  createTopic: (groupId: string, category: string, title: string, body: string) => typed.withToken('forum_create_topic', { groupId, category, title, body }),
  posts: (topicId: string) => typed.withToken('forum_list_posts', { topicId }),
  reply: (topicId: string, body: string) => typed.withToken('forum_create_post', { topicId, body }),
  createCategory: (groupId: string, slug: string, name: string, emoji: string | null, color: string | null) =>
    typed.withToken('forum_category_create', { groupId, slug, name, emoji, color }),
  deleteCategory: (forumId: string) => typed.withToken('forum_category_delete', { forumId }),
};
