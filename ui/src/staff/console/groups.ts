// Groups as the "Groupes & Assos" section reads them, and the local policy
// check that only informs the staff member.
import type { GroupStaffEntry } from '../../generated/staff.records';
import type { AdminGroupRecord } from '../api';

export const GROUP_CATEGORIES = ['esports', 'crew', 'association', 'community', 'studio', 'other'] as const;
export type GroupCategory = (typeof GROUP_CATEGORIES)[number];
export const FLAGGED_MIN = 5;

export type GroupStaff = Omit<GroupStaffEntry, 'role'> & { role: 'owner' | 'admin' | 'mod' };
export type AdminGroup = Omit<AdminGroupRecord, 'visibility' | 'category' | 'staff'> & { visibility: 'public' | 'private'; category: GroupCategory; staff: GroupStaff[] };

/** The section's view of a group record: a visibility, category or role
 *  it does not know reads as private, "other" and "mod". */
export function mapGroup(r: AdminGroupRecord): AdminGroup {
  return {
    ...r,
    visibility: r.visibility === 'public' ? 'public' : 'private',
    category: (GROUP_CATEGORIES as readonly string[]).includes(r.category) ? (r.category as GroupCategory) : 'other',
    staff: r.staff.map((s) => ({ ...s, role: s.role === 'owner' || s.role === 'admin' ? s.role : 'mod' })),
  };
}

export function groupCounters(list: AdminGroup[]) {
  return {
    total: list.length,
    public: list.filter((g) => g.visibility === 'public').length,
    private: list.filter((g) => g.visibility === 'private').length,
    flagged: list.filter((g) => g.flagsCount >= FLAGGED_MIN).length,
  };
}

export type PolicyReason = 'gambling' | 'adult' | 'cheating' | 'keyResale' | 'substances';
const POLICY: [PolicyReason, RegExp][] = [
  ['gambling', /\b(casino|paris? sportifs?|betting|gambling|roulette|jackpot|poker en ligne)\b/],
  ['adult', /\b(porn\w*|xxx|nsfw|hentai|onlyfans|sexe?)\b/],
  ['cheating', /\b(cheats?|triche|aimbot|wallhack|hacks?|crack(s|é|ed)?|keygen|warez)\b/],
  ['keyResale', /\b(revente de cl[ée]s?|cl[ée]s? pas ch[èe]res?|cheap keys?|key ?resell?(er|ing)?)\b/],
  ['substances', /\b(drogues?|drugs?|cannabis|weed|coca[ïi]ne|ecstasy|mdma)\b/],
];

export type PolicyVerdict = { kind: 'match'; reason: PolicyReason } | { kind: 'ambiguous' } | { kind: 'ok' };

/** The first pattern the name or description matches; a group of category
 *  "other" with a description under 20 characters and no match is only
 *  ambiguous. */
export function policyCheck(g: Pick<AdminGroup, 'name' | 'description' | 'category'>): PolicyVerdict {
  const text = `${g.name} ${g.description}`.toLowerCase();
  for (const [reason, re] of POLICY) if (re.test(text)) return { kind: 'match', reason };
  if (g.category === 'other' && [...g.description.trim()].length < 20) return { kind: 'ambiguous' };
  return { kind: 'ok' };
}
