// Whether another user's profile sections may be shown, from the relation.
import type { RelationView } from '../../generated/social.records';
import { tr } from '../../shell/i18n/tr';

const STATUSES = ['none', 'pending_out', 'pending_in', 'accepted', 'blocked'] as const;
const VISIBILITIES = ['public', 'friends', 'private'] as const;
const pick = <T extends string>(v: string, allowed: readonly T[], fallback: T): T => (allowed.includes(v as T) ? (v as T) : fallback);

/** The relation as the profile reads it: the decoded record, its friendship
 *  and visibility narrowed to the values the gate knows. */
export type Relation = Omit<RelationView, 'friendStatus' | 'profileVisibility'> & {
  friendStatus: (typeof STATUSES)[number];
  profileVisibility: (typeof VISIBILITIES)[number];
};

/** A friendship or visibility the gate does not know reads as none and public. */
export function relationFromRow(r: RelationView): Relation {
  return { ...r, friendStatus: pick(r.friendStatus, STATUSES, 'none'), profileVisibility: pick(r.profileVisibility, VISIBILITIES, 'public') };
}

export interface Gate { title: string; message: string }

/** Nothing when the sections show; else the notice that replaces them. */
export function contentGate(isSelf: boolean, relation: Relation | null, name: string): Gate | null {
  if (isSelf || relation?.allowViewContent) return null;
  const hidden = tr('profilePanel.gate.hidden', '{{name}} a choisi de ne pas partager ce contenu publiquement.', { name });
  if (relation?.friendStatus === 'blocked') return { title: tr('profilePanel.gate.blocked', 'Relation bloquée'), message: tr('profilePanel.gate.blockedText', 'Tu ne peux pas voir le contenu de {{name}}.', { name }) };
  if (relation?.profileVisibility === 'private') return { title: tr('profilePanel.gate.private', 'Profil privé'), message: hidden };
  return { title: tr('profilePanel.gate.friendsOnly', 'Profil réservé aux amis'), message: hidden };
}
