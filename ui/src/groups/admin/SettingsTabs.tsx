// The games, official-request and join-security tabs of the panel.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, resolveAvatarUrl } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { adminApi } from '../api';
import { useGroupPermission } from '../permissions';
import type { GroupSummary } from '../stores/groups';
import { TIER_LABEL } from './logic';

type Row = Record<string, unknown>;
interface Owner { user_id: string; pseudo: string; avatar: string | null }
interface GameOwners { slug: string; display_name: string; owners: Owner[] }

export function GamesTab({ group }: { group: GroupSummary }) {
  const [games, setGames] = useState<GameOwners[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<string | null>(null);
  const load = useCallback(() => {
    adminApi.gameOwners(group.id).then(
      (rows) => {
        setError(null);
        setGames((Array.isArray(rows) ? rows : []).map((r) => ({ slug: String(r.slug ?? ''), display_name: String(r.display_name ?? r.slug ?? ''), owners: Array.isArray(r.owners) ? (r.owners as Owner[]) : [] })));
      },
      (e) => setError(errorText(e)),
    );
  }, [group.id]);
  useEffect(load, [load]);
  if (error) return <EmptyState title="Jeux indisponibles" description={error} />;
  if (!games) return <p>Chargement…</p>;
  if (games.length === 0) return <EmptyState title="Aucun jeu affecté au groupe" description="Ajoute des jeux depuis la section À propos." />;
  const selected = filter ? games.filter((g) => g.slug === filter) : games;
  const owners = new Map<string, Owner>();
  for (const g of selected) for (const o of g.owners) owners.set(String(o.user_id), o);
  return (
    <div className="qzn-admin-stack">
      <h3>Jeux du groupe & possesseurs</h3>
      <div className="qzn-admin-row">
        <button type="button" className={`qzn-admin-chip${filter === null ? ' on' : ''}`} onClick={() => setFilter(null)}>Tous · {games.length}</button>
        {games.map((g) => <button key={g.slug} type="button" className={`qzn-admin-chip${filter === g.slug ? ' on' : ''}`} onClick={() => setFilter(g.slug)}>{g.display_name} · {g.owners.length}</button>)}
        <Button size="sm" variant="ghost" onClick={load}>Rafraîchir</Button>
      </div>
      <p>{owners.size} possesseur{owners.size > 1 ? 's' : ''}</p>
      <ul className="qzn-admin-list">
        {[...owners.values()].map((o) => (
          <li key={String(o.user_id)}><Avatar src={o.avatar ? resolveAvatarUrl(o.avatar) : undefined} name={o.pseudo} size="sm" /> {o.pseudo}</li>
        ))}
      </ul>
    </div>
  );
}

export function OfficialTab({ group }: { group: GroupSummary }) {
  const canManage = useGroupPermission(group.id, 'manage_guild', false);
  const [data, setData] = useState<Row | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    adminApi.eligibility(group.id).then(setData, (e) => setError(errorText(e)));
  }, [group.id]);
  if (error) return <EmptyState title="Impossible de charger l’éligibilité." description={error} />;
  if (!data) return <p>Chargement…</p>;
  const criteria: [string, boolean, string][] = [
    ['Nombre de membres', data.members_ok === true, `${data.member_count ?? 0} / ${data.min_members ?? 0} membres requis`],
    ['Ancienneté du groupe', data.age_ok === true, `${data.age_days ?? 0} / ${data.min_age_days ?? 0} jours d’existence`],
    ['Abonnement du gérant', data.tier_ok === true, `${TIER_LABEL[String(data.owner_tier)] ?? String(data.owner_tier ?? '')} / ${TIER_LABEL[String(data.min_tier)] ?? String(data.min_tier ?? '')}`],
    ['Confiance du gérant', data.trust_ok === true, `${data.owner_trust ?? 0} / ${data.min_trust ?? 0}`],
  ];
  const pending = data.status === 'pending';
  const request = async () => {
    try {
      await adminApi.requestOfficial(group.id);
      setData({ ...data, status: 'pending' });
      showToast({ title: 'Demande envoyée', description: 'Le staff Qu3nzo va examiner ta demande de statut officiel.', variant: 'success' });
    } catch (e) {
      showToast({ title: 'Demande refusée', description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack">
      <h3>Devenir un groupe officiel</h3>
      <ul className="qzn-admin-list">
        {criteria.map(([label, met, detail]) => <li key={label}><span>{met ? '✅' : '❌'}</span><span className="qzn-admin-grow">{label}</span><small>{detail}</small></li>)}
      </ul>
      {pending && <p>Demande en attente de revue par le staff Qu3nzo.</p>}
      {data.status === 'rejected' && <p>Ta demande précédente a été refusée : tu peux en faire une nouvelle.</p>}
      <Button disabled={data.eligible !== true || pending || !canManage} onClick={request}>Demander le statut officiel</Button>
    </div>
  );
}

interface Security { require_approval: boolean; require_js_challenge: boolean; honeypot_enabled: boolean }
const SWITCHES: [keyof Security, string, string][] = [
  ['require_approval', 'Approbation manuelle', 'Les demandes d’adhésion attendent une décision dans une file.'],
  ['require_js_challenge', "Challenge JS à l'inscription", 'Le jeton de script de la fenêtre d’adhésion est exigé.'],
  ['honeypot_enabled', 'Champ piège (honeypot)', 'Une adhésion dont le champ caché est rempli est rejetée sans prévenir.'],
];

export function SecurityTab({ group }: { group: GroupSummary }) {
  const [security, setSecurity] = useState<Security | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    adminApi.security(group.id).then((r) => setSecurity({ require_approval: r.require_approval === true, require_js_challenge: r.require_js_challenge === true, honeypot_enabled: r.honeypot_enabled === true }), (e) => setError(errorText(e)));
  }, [group.id]);
  if (error) return <EmptyState title="Sécurité indisponible" description={error} />;
  if (!security) return <p>Chargement…</p>;
  const flip = async (key: keyof Security) => {
    const before = security;
    const next = { ...security, [key]: !security[key] };
    setSecurity(next);
    try {
      const r = await adminApi.setSecurity(group.id, { requireApproval: next.require_approval, requireJsChallenge: next.require_js_challenge, honeypotEnabled: next.honeypot_enabled });
      setSecurity({ require_approval: r.require_approval === true, require_js_challenge: r.require_js_challenge === true, honeypot_enabled: r.honeypot_enabled === true });
      showToast({ title: 'Sécurité mise à jour', variant: 'success' });
    } catch (e) {
      setSecurity(before);
      showToast({ title: 'Échec de la mise à jour', description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack" data-testid="admin-security">
      <h3>Sécurité — anti-bot par groupe</h3>
      {SWITCHES.map(([key, title, hint]) => (
        <label key={key} className="qzn-admin-switch">
          <input type="checkbox" role="switch" checked={security[key]} onChange={() => flip(key)} data-key={key} />
          <span><strong>{title}</strong><br /><small>{hint}</small></span>
        </label>
      ))}
    </div>
  );
}
