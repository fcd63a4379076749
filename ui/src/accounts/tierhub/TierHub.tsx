// The tier hub ("Tier Hub", merit rather than money): the user's tier and
// trust, the device's debug tools, the trust impacts, the trust privacy
// switch, the features of each tier and the verification decisions seen here.
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { usePermissionsStore } from '../stores/permissions';
import { useTrustStore } from '../stores/trust';
import { TIER_INFO, TRUST_LEVELS, trustLevel } from '../tiers';
import { DECISIONS_KEY, HUB_TIERS, banLeft, decisionsOf, demotionOf, featureRows, impactLabel } from './rows';
import { knownTexts } from '../../shell/i18n/known';
import { fr as hubTexts } from './texts';
import './tierhub.css';
import { formatDate } from '../../shell/i18n/time';

// Impact details are saved in French; the ones the client words itself are shown in the interface's language.
const impactDetail = knownTexts('tierhubData.details', hubTexts.tierhubData.details);

const readDecisions = () => {
  try {
    return decisionsOf(localStorage.getItem(DECISIONS_KEY));
  } catch {
    return [];
  }
};

function since(at: number | null, now: number): { key: string; text: string; n?: number } {
  if (at === null) return { key: 'tierhub.neverPromoted', text: 'Aucune promotion pour l’instant' };
  const days = Math.floor(Math.max(0, now - at) / 86_400_000);
  return { key: 'tierhub.promotedDays', text: 'Dernière promotion il y a {{n}} j', n: days };
}

export function TierHub() {
  const { t, i18n } = useTranslation();
  const tier = usePermissionsStore((s) => s.tier);
  const score = usePermissionsStore((s) => s.trustScore);
  const lastPromotionAt = usePermissionsStore((s) => s.lastPromotionAt);
  const setTier = usePermissionsStore((s) => s.actions.setTier);
  const bannedUntil = useTrustStore((s) => s.bannedUntil);
  const impacts = useTrustStore((s) => s.impactLog);
  const hidden = useTrustStore((s) => s.hideFromNonFriends);
  const trust = useTrustStore((s) => s.actions);
  const now = Date.now();
  const info = TIER_INFO[tier] ?? TIER_INFO.normal;
  const level = TRUST_LEVELS[trustLevel(score)];
  const down = demotionOf(tier);
  const ban = banLeft(bannedUntil, now);
  const promo = since(lastPromotionAt, now);
  const tierName = (x: keyof typeof TIER_INFO) => t(`tierhub.tiers.${x}`, TIER_INFO[x].label);
  const decisions = readDecisions();

  const demote = () => {
    if (!down) return;
    setTier(down);
    showToast({ variant: 'warning', title: t('tierhub.demoted', 'Rétrogradé en {{tier}}', { tier: tierName(down) }) });
  };

  return (
    <section className="qzn-tierhub" data-testid="tierhub">
      <header>
        <h2>{t('tierhub.title', 'Tier Hub')}</h2>
        <small className="qzn-muted">{t('tierhub.motto', 'Le mérite, pas l’argent')}</small>
      </header>
      <div className="qzn-tierhub-card" data-testid="tierhub-row-current" data-tier={tier}>
        <strong>{info.emoji} {tierName(tier)}</strong>
        <p>{t(`kit.tiers.${tier}.description`, info.description)}</p>
        <p data-testid="tierhub-row-trust">{t('tierhub.trust', 'Trust {{score}}/100 · {{level}}', { score, level: t(`kit.trust.${trustLevel(score)}.label`, level.label) })}</p>
        <p className="qzn-muted" data-testid="tierhub-row-promotion">{t(promo.key, promo.text, { n: promo.n ?? 0 })}</p>
        <div className="qzn-tierhub-actions">
          {tier !== 'official' && (
            <Button size="sm" onClick={() => useNavigationStore.getState().actions.setMainView('verifications')} data-testid="tierhub-verify">{t('tierhub.verify', 'Demander la vérification')}</Button>
          )}
          {down && <Button size="sm" variant="ghost" onClick={demote} data-testid="tierhub-demote">{t('tierhub.demote', 'Rétrograder (debug)')}</Button>}
        </div>
      </div>
      {ban && (
        <div className="qzn-tierhub-card danger" data-testid="tierhub-row-ban">
          <strong>{t('tierhub.banActive', 'Ban temporaire actif')}</strong>
          <span>
            {ban.key === 'days'
              ? t('tierhub.banDays', '{{days}}j {{hours}}h restantes', { days: ban.days, hours: ban.hours })
              : t('tierhub.banHours', '{{hours}}h {{mins}}min restantes', { hours: ban.hours, mins: ban.mins })}
          </span>
          <Button size="sm" variant="ghost" onClick={() => trust.clearBan()} data-testid="tierhub-lift-ban">{t('tierhub.liftBan', 'Lever (debug)')}</Button>
        </div>
      )}
      <h3>{t('tierhub.impacts', 'Historique des impacts Trust')}</h3>
      <ul className="qzn-tierhub-list" data-testid="tierhub-impacts">
        {impacts.length === 0 && <li className="qzn-muted">{t('tierhub.noImpact', 'Aucun impact pour l’instant')}</li>}
        {impacts.slice(0, 10).map((x, i) => (
          <li key={`${x.ts}-${i}`} data-testid={`tierhub-row-impact-${i}`}>
            <b className={x.delta < 0 ? 'neg' : 'pos'}>{x.delta > 0 ? `+${x.delta}` : x.delta}</b> {t(`tierhub.reasons.${x.reason}`, impactLabel(x.reason))}
            {x.detail ? ` · ${impactDetail(x.detail)}` : ''} · {formatDate(x.ts, { day: '2-digit', month: '2-digit', year: 'numeric' }, i18n.language)}
          </li>
        ))}
      </ul>
      <h3>{t('tierhub.privacy', 'Confidentialité du Trust Score')}</h3>
      <label className="qzn-check">
        <input type="checkbox" checked={hidden} onChange={() => trust.setHideFromNonFriends(!hidden)} data-testid="tierhub-hide-trust" />
        {t('tierhub.hide', 'Masquer mon trust score aux non-amis')}
      </label>
      <h3>{t('tierhub.threeTiers', 'Les 3 tiers')}</h3>
      <ul className="qzn-tierhub-tiers">
        {HUB_TIERS.map((x) => (
          <li key={x} className="qzn-tierhub-card" data-testid={`tierhub-row-tier-${x}`} aria-current={x === tier ? 'true' : undefined}>
            <strong>{TIER_INFO[x].emoji} {tierName(x)}</strong>
            <span className="qzn-muted">{t(`kit.tiers.${x}.description`, TIER_INFO[x].description)}</span>
          </li>
        ))}
      </ul>
      <h3>{t('tierhub.features', 'Features par tier')}</h3>
      <table className="qzn-tierhub-table">
        <thead>
          <tr><th />{HUB_TIERS.map((x) => <th key={x}>{tierName(x)}</th>)}</tr>
        </thead>
        <tbody>
          {featureRows().map((row) => (
            <tr key={row.feature} data-testid={`tierhub-row-${row.feature}`}>
              <th>{row.label.key ? t(row.label.key, row.label.text) : row.label.text}</th>
              {row.cells.map((c) => (
                <td key={c.tier} data-ok={c.ok}>{c.ok ? '✓' : t('tierhub.needs', 'Nécessite {{tier}}', { tier: tierName(row.minimum) })}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <h3>{t('tierhub.journal', 'Journal des décisions')}</h3>
      <ul className="qzn-tierhub-list" data-testid="tierhub-journal">
        {decisions.length === 0 && <li className="qzn-muted">{t('tierhub.noDecision', 'Aucune décision pour l’instant')}</li>}
        {decisions.map((d) => (
          <li key={d.id} data-testid={`tierhub-row-decision-${d.id}`}>
            <b>{d.pseudo}</b>{' '}
            {d.status === 'approved' ? t('tierhub.approved', 'a été vérifié') : t('tierhub.rejected', 'a vu sa demande refusée')}
            {d.decidedBy ? ` · ${t('tierhub.by', 'par {{who}}', { who: d.decidedBy })}` : ''}
            {d.status === 'rejected' ? ` · « ${d.rejectionReason} »` : ''}
          </li>
        ))}
      </ul>
    </section>
  );
}
