// The console's label tables: the values its tables receive as codes (the
// kinds of the local action log, the audit trail's actions, subscription
// states, group roles, reported content kinds) and the policy catalogue's
// names, shown in the interface's language. A code no table knows is shown
// as it came.
import { tr } from '../../shell/i18n/tr';
import type { PolicyCategory } from './policy';
import { fr } from './text/data';
import { fr as usersTexts } from './text/users';

const lookup = (section: string, table: Record<string, string>) => (code: string) =>
  Object.hasOwn(table, code) ? tr(`${section}.${code}`, table[code]) : code;

export const logKindLabel = lookup('adminData.logKinds', fr.adminData.logKinds);
export const auditActionLabel = lookup('adminData.auditActions', fr.adminData.auditActions);
export const subStatusLabel = lookup('adminData.subStatus', fr.adminData.subStatus);
export const groupRoleLabel = lookup('adminData.groupRoles', fr.adminData.groupRoles);
export const contentKindLabel = lookup('adminData.contentKinds', fr.adminData.contentKinds);
export const tierLabel = lookup('adminUsers.tiers', usersTexts.adminUsers.tiers);

type CategoryTexts = Record<string, { label: string; description: string }>;
const categories: CategoryTexts = fr.adminData.policy;

/** A policy category's name and description: the catalogue's own in the
 *  interface's language, the stored words for a category it does not hold. */
export function policyTexts(c: Pick<PolicyCategory, 'id' | 'label'> & { description?: string }): { label: string; description: string } {
  if (!Object.hasOwn(categories, c.id)) return { label: c.label, description: c.description ?? '' };
  return {
    label: tr(`adminData.policy.${c.id}.label`, categories[c.id].label),
    description: tr(`adminData.policy.${c.id}.description`, categories[c.id].description),
  };
}
