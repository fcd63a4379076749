// The group page's "Parties & Serveurs" tab: the group's open parties with
// filters, the creation dialog bound to the group, the group's servers, and
// the single-elimination bracket of a tournament party.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, Trophy } from 'lucide-react';
import { ArrowLeft } from '../shell/kit/dirIcons';
import { errorText } from '../shell/bridge';
import { Button, EmptyState, ReadFailure } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { showToast } from '../shell/toasts';
import { useReadAgain, useReloadWhenBack } from '../shell/usePolling';
import type { GroupGame } from '../generated/groups.records';
import { partiesApi, partiesReads } from './api';
import { CreatePartyDialog } from './CreatePartyDialog';
import { bracketRounds, champion, filterParties, isHost, matchFromRow, partiesFromRows, typeCounts, type Match, type Party, type PartyFilter } from './logic';
import { PartyFilters, PartyRow } from './PartyRow';
import './parties.css';

const withServer = (rows: GroupGame[]) => rows.filter((g) => g.server_id);

export function GroupPartiesTab({ groupId, manageGuild }: { groupId: string; manageGuild: boolean }) {
  const [list, setList] = useState<Party[] | null>(null);
  // The group's games with a server: a failed read says why in their block
  // (never that the group has none) and keeps those it listed.
  const servers = useReadAgain(() => partiesReads.groupGames(groupId).then(withServer), groupId);
  const [filter, setFilter] = useState<PartyFilter>({ type: 'all', status: 'all', query: '' });
  const [creating, setCreating] = useState(false);
  const [bracketOf, setBracketOf] = useState<Party | null>(null);
  // Why the list could not be read: shown in place of a list never read,
  // which is not known to be empty; one read keeps what it showed.
  const [failure, setFailure] = useState<string | null>(null);
  const { t } = useTranslation();
  const load = useCallback(
    () =>
      partiesApi.groupList(groupId).then(
        (rows) => {
          setList(partiesFromRows(rows).filter((p) => p.status === 'open' || p.status === 'full'));
          setFailure(null);
        },
        (e) => setFailure(errorText(e)),
      ),
    [groupId],
  );
  useReloadWhenBack(load, failure !== null);
  useEffect(() => {
    void load();
  }, [load]);

  if (bracketOf) {
    const fresh = list?.find((p) => p.id === bracketOf.id) ?? bracketOf;
    return (
      <div className="qzn-group-parties" data-testid="group-parties">
        <button type="button" className="qzn-party-back" onClick={() => setBracketOf(null)}><ArrowLeft size={14} /> {t('parties.groupTab.title', 'Parties & Serveurs')}</button>
        <Bracket party={fresh} manageGuild={manageGuild} onChanged={load} />
      </div>
    );
  }
  const open = (p: Party) => (p.partyType === 'tournament' ? setBracketOf(p) : useNavigationStore.getState().actions.requestOpenParty(String(p.id)));
  const shown = list ? filterParties(list, filter) : [];
  return (
    <div className="qzn-group-parties" data-testid="group-parties">
      <header className="qzn-parties-head">
        <h3>{t('parties.groupTab.title', 'Parties & Serveurs')}</h3>
        <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => setCreating(true)} data-testid="group-parties-create">{t('parties.create', 'Créer une partie')}</Button>
      </header>
      <PartyFilters filter={filter} setFilter={setFilter} counts={list && { byType: typeCounts(list), total: list.length }} allLabel={t('parties.row.allF', 'Toutes')} />
      {list === null && failure !== null ? (
        <ReadFailure testId="group-parties-failure" reason={failure} />
      ) : list === null ? (
        <p className="qzn-party-empty">{t('parties.screen.loading', 'Chargement…')}</p>
      ) : shown.length ? (
        <ul className="qzn-party-rows" data-testid="group-parties-list">
          {shown.map((p) => <PartyRow key={p.id} party={p} onOpen={open} />)}
        </ul>
      ) : (
        <EmptyState title={t('parties.groupTab.emptyTitle', 'Aucune partie en cours')} description={t('parties.groupTab.emptyBody', 'Crée la première partie du groupe.')} />
      )}
      {(servers.failure !== null || !!servers.data?.length) && (
        <section className="qzn-group-servers" data-testid="group-servers">
          <h4>{t('parties.groupTab.servers', 'Serveurs associés au groupe')}</h4>
          {servers.failure !== null && <p className="qzn-party-error" role="alert" data-testid="group-servers-failure">{t('kit.readFailed', 'Lecture impossible')} · {servers.failure}</p>}
          {!!servers.data?.length && <ul>{servers.data.map((g) => <li key={`${g.game}:${g.server_id}`}>{g.display_name || g.game} <code>{g.server_id}</code></li>)}</ul>}
        </section>
      )}
      <CreatePartyDialog open={creating} groupId={groupId} manageGuild={manageGuild} onClose={() => setCreating(false)}
        onCreated={(p) => setList((l) => [p, ...(l ?? []).filter((x) => x.id !== p.id)])} />
    </div>
  );
}

function Bracket({ party, manageGuild, onChanged }: { party: Party; manageGuild: boolean; onChanged: () => void }) {
  const me = useAuthStore((st) => st.user?.id ?? null);
  const [matches, setMatches] = useState<Match[] | null>(null);
  const [busy, setBusy] = useState(false);
  // Why the matches could not be read, above what the bracket showed:
  // matches never read are not known to be none, nor generated at the start.
  const [failure, setFailure] = useState<string | null>(null);
  const { t } = useTranslation();
  const load = useCallback(
    () =>
      partiesApi.tournamentMatches(party.id).then(
        (rows) => {
          setMatches(rows.map(matchFromRow));
          setFailure(null);
        },
        (e) => setFailure(errorText(e)),
      ),
    [party.id],
  );
  useReloadWhenBack(load, failure !== null);
  useEffect(() => {
    void load();
  }, [load]);
  const runs = isHost(party, me) || manageGuild;
  const after = () => {
    void load();
    onChanged();
  };
  const start = async () => {
    setBusy(true);
    try {
      await partiesApi.tournamentStart(party.id);
      showToast({ variant: 'success', title: t('parties.groupTab.started', 'Tournoi lancé · Round 1 généré') });
      after();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.groupTab.startRefused', 'Démarrage refusé'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const report = async (m: Match, winner: string) => {
    setBusy(true);
    try {
      await partiesApi.tournamentReport(m.id, Number(winner));
      after();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.groupTab.scoreRefused', 'Score refusé'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const rounds = bracketRounds(matches ?? []);
  const winner = champion(matches ?? []);
  return (
    <section className="qzn-bracket" data-testid="party-bracket" data-party-id={party.id}>
      <h3><Trophy size={16} /> {t('parties.groupTab.bracketTitle', 'Tournoi simple-élimination — {{title}}', { title: party.title })}</h3>
      <small>{t('parties.groupTab.registered', '{{count}} joueur(s) inscrit(s)', { count: party.currentCount })}</small>
      {matches !== null && !matches.length && runs && (
        <Button disabled={busy || party.currentCount < 2} onClick={start} data-testid="bracket-start">{t('parties.groupTab.startRound', 'Démarrer le round 1')}</Button>
      )}
      {matches !== null && !matches.length && <p className="qzn-party-empty">{t('parties.groupTab.bracketLater', 'Le bracket sera généré au démarrage du tournoi.')}</p>}
      {failure !== null && <ReadFailure testId="bracket-failure" reason={failure} />}
      {winner && <p className="qzn-bracket-champion" data-testid="bracket-champion">{t('parties.groupTab.champion', '🏆 Champion : {{pseudo}}', { pseudo: winner.pseudo })}</p>}
      <div className="qzn-bracket-rounds">
        {rounds.map((r) => (
          <div key={r.round} className="qzn-bracket-round" data-round={r.round}>
            <h4>{t('parties.groupTab.round', 'Round {{round}}', { round: r.round })}</h4>
            {r.matches.map((m) => (
              <div key={m.id} className="qzn-bracket-match" data-testid="bracket-match" data-match-id={m.id} data-decided={m.winnerId ? 'yes' : 'no'}>
                <Player m={m} id={m.playerA} pseudo={m.playerAPseudo} can={runs && !busy} onPick={report} />
                {m.playerB === null ? (
                  <span className="qzn-bracket-bye">{t('parties.groupTab.bye', '— bye (auto-qualifié) —')}</span>
                ) : (
                  <Player m={m} id={m.playerB} pseudo={m.playerBPseudo ?? ''} can={runs && !busy} onPick={report} />
                )}
              </div>
            ))}
          </div>
        ))}
      </div>
    </section>
  );
}

function Player({ m, id, pseudo, can, onPick }: { m: Match; id: string; pseudo: string; can: boolean; onPick: (m: Match, winner: string) => void }) {
  const { t } = useTranslation();
  const won = m.winnerId === id;
  const label = pseudo || `#${id}`;
  if (!can || m.winnerId) return <span className={`qzn-bracket-player${won ? ' is-winner' : ''}`}>{label}{won ? ' ✓' : ''}</span>;
  return <button type="button" className="qzn-bracket-player" title={t('parties.groupTab.declareWinner', 'Déclarer vainqueur')} onClick={() => onPick(m, id)} data-testid="bracket-pick" data-user-id={id}>{label}</button>;
}
