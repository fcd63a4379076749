// The members-with-roles cache every group screen shares: one answer per
// group and game kept 4 seconds, one call in flight per key.
import { groupPageApi } from '../api';
import { memberFromRow, type GroupMember } from '../logic';

const FRESH_MS = 4000;
const answers = new Map<string, { at: number; members: GroupMember[] }>();
const inFlight = new Map<string, Promise<GroupMember[]>>();

const keyOf = (groupId: string, game: string | null) => `${groupId}|${game ?? ''}`;

export function membersWithRoles(groupId: string, game: string | null = null, fetcher = groupPageApi.membersWithRoles): Promise<GroupMember[]> {
  const key = keyOf(groupId, game);
  const cached = answers.get(key);
  if (cached && Date.now() - cached.at < FRESH_MS) return Promise.resolve(cached.members);
  const running = inFlight.get(key);
  if (running) return running;
  const call = fetcher(groupId, game)
    .then((rows) => {
      const members = rows.map(memberFromRow);
      answers.set(key, { at: Date.now(), members });
      return members;
    })
    .finally(() => inFlight.delete(key));
  inFlight.set(key, call);
  return call;
}

/** Forgets one group's answers (every game), or all of them. */
export function invalidateMembers(groupId?: string) {
  if (!groupId) {
    answers.clear();
    return;
  }
  for (const k of [...answers.keys()]) if (k.startsWith(`${groupId}|`)) answers.delete(k);
}
