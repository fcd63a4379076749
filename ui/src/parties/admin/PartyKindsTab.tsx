// The group admin panel's "Parties" tab (which party kinds the group hosts) and the
// "Stats" tab's switch of the group's Stats section (above its player
// grades and, for a group that plays Palworld, its Palworld scoring). Both write the whole flag set and take the answer; a refusal puts
// the previous set back. The panel shows both from the slot the parties
// area fills.
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { groupPageApi } from '../../groups/api';
import type { GroupSummary } from '../../groups';
import { partiesApi } from '../api';
import { flagsFromRow, type PartyFlags } from '../logic';
import { GradesBlock } from './GradesBlock';
import { Slot } from '../../shell/slots';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';

declare module '../../shell/slots' {
  interface SlotProps {
    /** A block of the group admin's Stats tab for a game the group plays
     *  (the tools area's Palworld scoring), by the game's id. */
    groupStatsBlock: { groupId: string };
  }
}

type FlagKey = keyof PartyFlags;

const KINDS: [FlagKey, string, string][] = [
  ['community', 'Partie communautaire', 'Lobby ouvert à tous les membres, sans jeu obligatoire.'],
  ['share', 'Partage écran', 'Le host partage son écran avec ses invités.'],
  ['dedicated', 'Serveur dédié', 'Serveur public en ligne (host:port).'],
  ['dedicatedLocal', 'Serveur local', 'Serveur sur le réseau VPN du host.'],
  ['matchmaking', 'Matchmaking', "File d'attente et parties créées à l'appariement."],
  ['tournament', 'Tournois', 'Brackets simple-élimination, créés par les admins.'],
];

function usePartyFlags(groupId: string) {
  const [flags, setFlags] = useState<PartyFlags | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    partiesApi.flags(groupId).then((r) => live && setFlags(flagsFromRow(r)), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [groupId]);
  const flip = (key: FlagKey) => {
    if (!flags) return;
    const previous = flags;
    const next = { ...flags, [key]: !flags[key] };
    setFlags(next);
    partiesApi.setFlags(groupId, next).then(
      (r) => setFlags(flagsFromRow(r) ?? next),
      (e) => {
        setFlags(previous);
        showToast({ variant: 'danger', title: errorText(e) || tr('groupAdminTabs.updateFailed', 'Échec de la mise à jour'), userError: true });
      },
    );
  };
  return { flags, error, flip };
}

export function PartyKindsTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const { flags, error, flip } = usePartyFlags(group.id);
  if (error) return <EmptyState title={t('groupAdminTabs.parties.unavailable', 'Types de parties indisponibles')} description={error} />;
  if (!flags) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  const none = KINDS.every(([k]) => !flags[k]);
  return (
    <div className="qzn-admin-stack" data-testid="admin-party-kinds">
      <h3>{t('groupAdminTabs.parties.title', 'Parties — types hébergeables')}</h3>
      {KINDS.map(([key, frenchTitle, frenchHint]) => {
        const title = t(`groupAdminTabs.parties.kind.${key}.title`, frenchTitle);
        return (
          <label key={key} className="qzn-admin-switch">
            <input type="checkbox" role="switch" checked={flags[key]} onChange={() => flip(key)} data-flag={key} aria-label={title} />
            <span><b>{title}</b><br /><small>{t(`groupAdminTabs.parties.kind.${key}.hint`, frenchHint)}</small></span>
          </label>
        );
      })}
      {none && <p className="qzn-admin-warning" role="alert">{t('groupAdminTabs.parties.noneOn', 'Tous les types sont désactivés : ce groupe ne compte plus comme groupe hôte et personne ne peut y créer de partie.')}</p>}
    </div>
  );
}

/** Whether the group's game list holds Palworld (its scoring block shows then). */
function usePlaysPalworld(groupId: string) {
  const [plays, setPlays] = useState(false);
  useEffect(() => {
    let live = true;
    setPlays(false);
    groupPageApi.games(groupId).then((rows) => live && setPlays(rows.some((r) => String(r.game ?? '').toLowerCase() === 'palworld')));
    return () => {
      live = false;
    };
  }, [groupId]);
  return plays;
}

export function StatsTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const { flags, error, flip } = usePartyFlags(group.id);
  const playsPalworld = usePlaysPalworld(group.id);
  if (error) return <EmptyState title={t('groupAdminTabs.stats.unavailable', 'Stats indisponibles')} description={error} />;
  if (!flags) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  return (
    <div className="qzn-admin-stack" data-testid="admin-stats">
      <h3>{t('groupAdminTabs.stats.title', 'Stats')}</h3>
      <label className="qzn-admin-switch">
        <input type="checkbox" role="switch" checked={flags.stats} onChange={() => flip('stats')} data-flag="stats" aria-label={t('groupAdminTabs.stats.show', 'Afficher les stats')} />
        <span><b>{t('groupAdminTabs.stats.show', 'Afficher les stats')}</b><br /><small>{t('groupAdminTabs.stats.showHint', "Éteint, l'onglet Stats du groupe est masqué.")}</small></span>
      </label>
      <GradesBlock groupId={group.id} />
      {playsPalworld && <Slot name="groupStatsBlock" id="palworld" props={{ groupId: group.id }} />}
    </div>
  );
}
