// The games, official-request and join-security tabs of the panel.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, resolveAvatarUrl } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { adminApi, type JoinSecurity } from '../api';
import type { GameOwner, GroupGameOwners, OfficialEligibility } from '../../generated/groups.records';
import { useGroupPermission } from '../permissions';
import type { GroupSummary } from '../stores/groups';
import { tierLabel } from './logic';
import { useTranslation } from 'react-i18next';


export function GamesTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [games, setGames] = useState<GroupGameOwners[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<string | null>(null);
  const load = useCallback(() => {
    adminApi.gameOwners(group.id).then(
      (rows) => {
        setError(null);
        setGames(rows);
      },
      (e) => setError(errorText(e)),
    );
  }, [group.id]);
  useEffect(load, [load]);
  if (error) return <EmptyState title={t('groupAdminTabs.games.unavailable', 'Jeux indisponibles')} description={error} />;
  if (!games) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  if (games.length === 0) return <EmptyState title={t('groupAdminTabs.games.none', 'Aucun jeu affecté au groupe')} description={t('groupAdminTabs.games.noneHint', 'Ajoute des jeux depuis la section À propos.')} />;
  const selected = filter ? games.filter((g) => g.slug === filter) : games;
  const owners = new Map<string, GameOwner>();
  for (const g of selected) for (const o of g.owners) owners.set(String(o.user_id), o);
  return (
    <div className="qzn-admin-stack">
      <h3>{t('groupAdminTabs.games.title', 'Jeux du groupe & possesseurs')}</h3>
      <div className="qzn-admin-row">
        <button type="button" className={`qzn-admin-chip${filter === null ? ' on' : ''}`} onClick={() => setFilter(null)}>{t('groupAdminTabs.games.all', 'Tous')} · {games.length}</button>
        {games.map((g) => <button key={g.slug} type="button" className={`qzn-admin-chip${filter === g.slug ? ' on' : ''}`} onClick={() => setFilter(g.slug)}><bdi>{g.display_name}</bdi> · {g.owners.length}</button>)}
        <Button size="sm" variant="ghost" onClick={load}>{t('groupAdminTabs.games.refresh', 'Rafraîchir')}</Button>
      </div>
      <p>{t('groupAdminTabs.games.owners', { count: owners.size, defaultValue_one: '{{count}} possesseur', defaultValue_other: '{{count}} possesseurs' })}</p>
      <ul className="qzn-admin-list">
        {[...owners.values()].map((o) => (
          <li key={String(o.user_id)}><Avatar src={o.avatar ? resolveAvatarUrl(o.avatar) : undefined} name={o.pseudo} size="sm" /> <bdi>{o.pseudo}</bdi></li>
        ))}
      </ul>
    </div>
  );
}

export function OfficialTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const canManage = useGroupPermission(group.id, 'manage_guild', false);
  const [data, setData] = useState<OfficialEligibility | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    adminApi.eligibility(group.id).then(setData, (e) => setError(errorText(e)));
  }, [group.id]);
  if (error) return <EmptyState title={t('groupAdminTabs.official.loadFailed', 'Impossible de charger l’éligibilité.')} description={error} />;
  if (!data) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  const criteria: [string, boolean, string][] = [
    [t('groupAdminTabs.official.members', 'Nombre de membres'), data.members_ok, t('groupAdminTabs.official.membersDetail', '{{members}} / {{min}} membres requis', { members: data.member_count, min: data.min_members })],
    [t('groupAdminTabs.official.age', 'Ancienneté du groupe'), data.age_ok, t('groupAdminTabs.official.ageDetail', '{{days}} / {{min}} jours d’existence', { days: data.age_days, min: data.min_age_days })],
    [t('groupAdminTabs.official.tierCriterion', 'Abonnement du gérant'), data.tier_ok, `${tierLabel(data.owner_tier)} / ${tierLabel(data.min_tier)}`],
    [t('groupAdminTabs.official.trust', 'Confiance du gérant'), data.trust_ok, `${data.owner_trust} / ${data.min_trust}`],
  ];
  const pending = data.status === 'pending';
  const request = async () => {
    try {
      await adminApi.requestOfficial(group.id);
      setData({ ...data, status: 'pending' });
      showToast({ title: t('groupAdminTabs.official.sent', 'Demande envoyée'), description: t('groupAdminTabs.official.sentHint', 'Le staff Qu3nzo va examiner ta demande de statut officiel.'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.official.refused', 'Demande refusée'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack">
      <h3>{t('groupAdminTabs.official.title', 'Devenir un groupe officiel')}</h3>
      <ul className="qzn-admin-list">
        {criteria.map(([label, met, detail]) => <li key={label}><span>{met ? '✅' : '❌'}</span><span className="qzn-admin-grow">{label}</span><small>{detail}</small></li>)}
      </ul>
      {pending && <p>{t('groupAdminTabs.official.pending', 'Demande en attente de revue par le staff Qu3nzo.')}</p>}
      {data.status === 'rejected' && <p>{t('groupAdminTabs.official.rejected', 'Ta demande précédente a été refusée : tu peux en faire une nouvelle.')}</p>}
      <Button disabled={!data.eligible || pending || !canManage} onClick={request}>{t('groupAdminTabs.official.request', 'Demander le statut officiel')}</Button>
    </div>
  );
}

type Security = JoinSecurity;
const SWITCHES: [keyof Security, string, string][] = [
  ['require_approval', 'Approbation manuelle', 'Les demandes d’adhésion attendent une décision dans une file.'],
  ['require_js_challenge', "Challenge JS à l'inscription", 'Le jeton de script de la fenêtre d’adhésion est exigé.'],
  ['honeypot_enabled', 'Champ piège (honeypot)', 'Une adhésion dont le champ caché est rempli est rejetée sans prévenir.'],
];

export function SecurityTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [security, setSecurity] = useState<Security | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    adminApi.security(group.id).then(setSecurity, (e) => setError(errorText(e)));
  }, [group.id]);
  if (error) return <EmptyState title={t('groupAdminTabs.security.unavailable', 'Sécurité indisponible')} description={error} />;
  if (!security) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  const flip = async (key: keyof Security) => {
    const before = security;
    const next = { ...security, [key]: !security[key] };
    setSecurity(next);
    try {
      setSecurity(await adminApi.setSecurity(group.id, { requireApproval: next.require_approval, requireJsChallenge: next.require_js_challenge, honeypotEnabled: next.honeypot_enabled }));
      showToast({ title: t('groupAdminTabs.security.updated', 'Sécurité mise à jour'), variant: 'success' });
    } catch (e) {
      setSecurity(before);
      showToast({ title: t('groupAdminTabs.updateFailed', 'Échec de la mise à jour'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack" data-testid="admin-security">
      <h3>{t('groupAdminTabs.security.title', 'Sécurité — anti-bot par groupe')}</h3>
      {SWITCHES.map(([key, title, hint]) => (
        <label key={key} className="qzn-admin-switch">
          <input type="checkbox" role="switch" checked={security[key]} onChange={() => flip(key)} data-key={key} />
          <span><strong>{t(`groupAdminTabs.security.switch.${key}.title`, title)}</strong><br /><small>{t(`groupAdminTabs.security.switch.${key}.hint`, hint)}</small></span>
        </label>
      ))}
    </div>
  );
}
