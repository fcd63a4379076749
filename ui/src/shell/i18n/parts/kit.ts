// Texts of the shared kit: components, tier and trust badges, report dialog.
// The French tier and trust texts are those of the tier tables themselves.
import { MONTHS_SHORT, REPORT_CATEGORIES } from '../../kit/display';
import { TIER_INFO, TIER_MARK_TITLES, TRUST_LEVELS } from '../../../accounts/tiers';

const namesOf = <K extends string>(table: Record<K, { label: string; description: string }>) =>
  Object.fromEntries(Object.entries<{ label: string; description: string }>(table).map(([k, v]) => [k, { label: v.label, description: v.description }])) as Record<K, { label: string; description: string }>;

export const fr = {
  kit: {
    monthsShort: Object.fromEntries(MONTHS_SHORT.map((m, i) => [String(i), m])) as Record<string, string>,
    loading: 'Chargement',
    showPassword: 'Afficher le mot de passe',
    hidePassword: 'Masquer le mot de passe',
    closeDialog: 'Fermer la fenêtre',
    notification: 'Notification',
    searching: 'Recherche…',
    noResults: 'Aucun résultat',
    remove: 'Retirer',
    tierMark: { contributor: TIER_MARK_TITLES.contributor!, official: TIER_MARK_TITLES.official!, owner: TIER_MARK_TITLES.owner! },
    tiers: namesOf(TIER_INFO),
    trust: { reached: 'Palier atteint : {{label}}', ...namesOf(TRUST_LEVELS) },
    report: {
      trigger: 'Signaler',
      iconLabel: 'Signaler ce contenu',
      title: 'Signaler ce contenu',
      description: 'L’équipe de modération examinera ton signalement.',
      reason: 'Motif',
      details: 'Détails',
      detailsHint: '(facultatif, 1000 caractères max)',
      placeholder: 'Décris brièvement ce qui pose problème…',
      cancel: 'Annuler',
      send: 'Envoyer le signalement',
      sending: 'Envoi…',
      sentTitle: 'Signalement envoyé',
      sentBody: 'Merci. Un modérateur va examiner ce contenu.',
      refused: 'Signalement refusé',
      categories: Object.fromEntries(REPORT_CATEGORIES.map((c) => [c.value, c.label])),
    },
  },
};

export const en = {
  kit: {
    monthsShort: Object.fromEntries(['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'].map((m, i) => [String(i), m])) as Record<string, string>,
    loading: 'Loading',
    showPassword: 'Show password',
    hidePassword: 'Hide password',
    closeDialog: 'Close the window',
    notification: 'Notification',
    searching: 'Searching…',
    noResults: 'No results',
    remove: 'Remove',
    tierMark: { contributor: 'Qu3nzo contributor', official: 'Official account', owner: 'Official Qu3nzo account' },
    tiers: {
      normal: { label: 'Normal', description: 'Standard member. All the basics are there.' },
      contributor: { label: 'Contributor', description: 'Regular activity + trust ≥ 40. Access to advanced features.' },
      official: { label: 'Official', description: 'Account verified by the Qu3nzo team. Moderation + pro features.' },
      owner: { label: 'Owner', description: 'Creator of Qu3nzo. Full access, outside the promotion system.' },
    },
    trust: {
      reached: 'Level reached: {{label}}',
      new: { label: 'New', description: 'Recent account — reputation still being built.' },
      standard: { label: 'Standard', description: 'Standard member with no notable negative signal.' },
      fiable: { label: 'Reliable', description: 'Healthy, constructive activity for a while.' },
      confirme: { label: 'Confirmed', description: 'Solid reputation — clean history and contributions.' },
      pillier: { label: 'Pillar', description: 'Reference member — a pillar of the community.' },
    },
    report: {
      trigger: 'Report',
      iconLabel: 'Report this content',
      title: 'Report this content',
      description: 'The moderation team will review your report.',
      reason: 'Reason',
      details: 'Details',
      detailsHint: '(optional, 1000 characters max)',
      placeholder: 'Briefly describe the problem…',
      cancel: 'Cancel',
      send: 'Send report',
      sending: 'Sending…',
      sentTitle: 'Report sent',
      sentBody: 'Thank you. A moderator will review this content.',
      refused: 'Report refused',
      categories: {
        spam: 'Spam / advertising',
        hate_speech: 'Hate speech',
        harassment: 'Harassment',
        illegal: 'Illegal content',
        nsfw: 'Unflagged NSFW',
        policy_other: 'Other rule violation',
      },
    },
  },
};
