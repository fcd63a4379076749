// Texts of the shared kit: components, tier and trust badges, report dialog.
// The French tier and trust texts are those of the tier tables themselves.
import { MONTHS_SHORT, REPORT_CATEGORIES } from '../../../kit/display';
import { TIER_INFO, TIER_MARK_TITLES, TRUST_LEVELS } from '../../../kit/tiers';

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
    readFailed: 'Lecture impossible',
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
