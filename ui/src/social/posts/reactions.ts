// The ten reaction kinds of posts and comments, in picker order.
import { tr } from '../../shell/i18n/tr';
export const REACTIONS: readonly { kind: string; emoji: string; label: string }[] = [
  { kind: 'like', emoji: '👍', label: "J'aime" }, { kind: 'love', emoji: '❤️', label: 'Cœur' }, { kind: 'laugh', emoji: '😂', label: 'Haha' },
  { kind: 'wow', emoji: '😮', label: 'Wow' }, { kind: 'sad', emoji: '😢', label: 'Triste' }, { kind: 'angry', emoji: '😡', label: 'En colère' },
  { kind: 'approve', emoji: '✅', label: 'Approuver' }, { kind: 'reject', emoji: '❌', label: 'Refuser' }, { kind: 'cold', emoji: '🥶', label: 'Froid' },
  { kind: 'fire', emoji: '🔥', label: 'Feu' },
];
export const reactionEmoji = (kind: string) => REACTIONS.find((r) => r.kind === kind)?.emoji ?? '👍';
export const reactionLabel = (kind: string) => {
  const known = REACTIONS.find((r) => r.kind === kind);
  return known ? tr(`reactionNames.${kind}`, known.label) : kind;
};

/** The chips to show: kinds with a count, by count descending. */
export const reactionChips = (summary: Record<string, number>) =>
  Object.entries(summary).filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]);
