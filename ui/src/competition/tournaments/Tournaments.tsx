// Quick elimination tournaments: the list within the navigation scope, the
// creation dialog, a card per tournament with its bracket, roster and game
// server, the roster dialog with automatic seeding and the bracket drawing.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isolate } from '../../shell/i18n/bidi';
import { Plus } from 'lucide-react';
import { Button, Dialog, EmptyState, UserText } from '../../shell/kit';
import { geoscopeLabel, matchesGeoscope, useGeoscopeStore } from '../../shell/geoscope';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { useRconServersStore } from '../../servers';
import type { Bracket, SimpleTournament } from './api';
import { BracketView } from './BracketView';
import { simpleFormatHint, simpleFormatLabel, simpleFormatShort, simpleGameLabel, simpleStatusLabel } from './labels';
import { rosterId, rosterScore } from './logic';
import { useTournamentsStore, type RosterEntry } from './store';
import { fr } from './texts';
import './tournaments.css';

const T = fr.tournaments;

// Labels, hints and statuses are looked up by id in the texts (labels.ts).
export const SIMPLE_GAMES = [
  { id: 'cs2', emoji: '🔫' }, { id: 'minecraft', emoji: '⛏️' }, { id: 'rocket_league', emoji: '🚗' },
  { id: 'valorant', emoji: '🎯' }, { id: 'fortnite', emoji: '🪂' }, { id: 'other', emoji: '🎮' },
] as const;
export const SIMPLE_FORMATS = ['single_elimination', 'double_elimination'] as const;
export const SIZES = [4, 8, 16, 32];
const NAME_MAX = 80;
const gameOf = (id: string) => SIMPLE_GAMES.find((g) => g.id === id) ?? SIMPLE_GAMES[SIMPLE_GAMES.length - 1];

export function Tournaments() {
  const { t: tr } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const st = useTournamentsStore();
  const scope = useGeoscopeStore();
  const [creating, setCreating] = useState(false);
  const [rosterOf, setRosterOf] = useState<SimpleTournament | null>(null);
  const [shown, setShown] = useState<{ t: SimpleTournament; b: Bracket } | null>(null);
  useEffect(() => {
    if (token) void useTournamentsStore.getState().load();
  }, [token]);
  const inScope = st.tournaments.filter((t) => matchesGeoscope(t, scope));
  const label = geoscopeLabel(scope);
  const openBracket = async (t: SimpleTournament) => {
    const b = await st.bracket(t);
    if (b) setShown({ t, b });
  };
  return (
    <div className="qzn-tn" data-testid="tournaments">
      <header className="qzn-gt-head">
        <h2>{tr('tournaments.title', { scope: label, defaultValue: T.title })}</h2>
        <Button leftIcon={<Plus size={14} />} onClick={() => setCreating(true)}>{tr('tournaments.create', T.create)}</Button>
      </header>
      {st.error && (
        <div role="alert" className="qzn-gt-panel">
          {st.error} <button type="button" aria-label={tr('tournaments.close', T.close)} onClick={() => st.setError(null)}>×</button>
        </div>
      )}
      {inScope.length === 0 ? (
        st.tournaments.length > 0 ? (
          <EmptyState
            title={tr('tournaments.noneIn', { scope: label, defaultValue: T.noneIn })}
            action={
              <>
                <Button onClick={() => scope.clearToWorld()}>{tr('tournaments.world', T.world)}</Button>{' '}
                <Button variant="ghost" onClick={() => useNavigationStore.getState().actions.setNavTab('globe')}>{tr('tournaments.globe', T.globe)}</Button>
              </>
            }
          />
        ) : (
          <EmptyState title={tr('tournaments.none', T.none)} action={<Button onClick={() => setCreating(true)}>{tr('tournaments.create', T.create)}</Button>} />
        )
      ) : (
        <ul className="qzn-gt-list">
          {inScope.map((t) => (
            <TournamentCard key={t.id} t={t} onBracket={() => void openBracket(t)} onRoster={() => setRosterOf(t)} />
          ))}
        </ul>
      )}
      {creating && <CreateDialog onClose={() => setCreating(false)} />}
      {rosterOf && <RosterDialog t={rosterOf} onClose={() => setRosterOf(null)} />}
      {shown && (
        <Dialog open size="xl" onClose={() => setShown(null)} title={isolate(shown.t.name)}>
          <BracketView bracket={shown.b} seeded={st.rosters[shown.t.id]} />
        </Dialog>
      )}
    </div>
  );
}

function TournamentCard({ t, onBracket, onRoster }: { t: SimpleTournament; onBracket: () => void; onRoster: () => void }) {
  const { t: tr } = useTranslation();
  const st = useTournamentsStore();
  const servers = useRconServersStore((s) => s.servers);
  const g = gameOf(t.game);
  const roster = st.rosters[t.id]?.length ?? 0;
  const assign = async (serverId: string) => {
    if (!serverId) return;
    const server = servers.find((s) => s.id === serverId);
    if (await st.assign(t.id, serverId)) {
      showToast({ variant: 'success', title: tr('tournaments.assigned', T.assigned), description: tr('tournaments.assignedText', { server: server?.name ?? serverId, name: t.name, defaultValue: T.assignedText }) });
    }
  };
  return (
    <li className="qzn-gt-row" data-testid={`tournament-${t.id}`}>
      <span>{g.emoji}</span> <UserText as="strong">{t.name}</UserText> <span>{`${simpleGameLabel(g.id)} · ${simpleFormatShort(t.format)}`}</span> <em>{simpleStatusLabel(t.status)}</em>{' '}
      <span>{`${roster} / ${t.maxPlayers}`}</span>
      <Button size="sm" loading={!!st.bracketLoading[t.id]} onClick={onBracket}>{tr('tournaments.bracket', T.bracket)}</Button>
      <Button size="sm" variant="ghost" onClick={onRoster}>{tr('tournaments.rosterButton', T.rosterButton)}</Button>
      {servers.length === 0 ? (
        <small>{tr('tournaments.noRcon', T.noRcon)}</small>
      ) : (
        <select aria-label={tr('tournaments.server', T.server)} value={st.assignedServers[t.id] ?? ''} onChange={(e) => void assign(e.target.value)}>
          <option value="">{tr('tournaments.noServer', T.noServer)}</option>
          {servers.map((s) => <option key={s.id} value={s.id}>{`${s.name} · ${s.host}:${s.port}`}</option>)}
        </select>
      )}
    </li>
  );
}

function CreateDialog({ onClose }: { onClose: () => void }) {
  const { t: tr } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const create = useTournamentsStore((s) => s.create);
  const busy = useTournamentsStore((s) => s.createLoading);
  const [name, setName] = useState('');
  const [game, setGame] = useState('cs2');
  const [maxPlayers, setMax] = useState(8);
  const [format, setFormat] = useState('single_elimination');
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    if (!name.trim()) return setError(tr('tournaments.nameRequired', T.nameRequired));
    if (!token) return setError(tr('tournaments.noSession', T.noSession));
    setError(null);
    try {
      await create({ name: name.trim(), game, maxPlayers, format });
      showToast({ variant: 'success', title: tr('tournaments.created', T.created) });
      setName('');
      setGame('cs2');
      setMax(8);
      setFormat('single_elimination');
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  return (
    <Dialog open title={tr('tournaments.create', T.create)} onClose={() => !busy && onClose()} closeOnBackdrop={!busy}>
      <div className="qzn-gt-form">
        <label>
          {tr('tournaments.name', T.name)}
          <input value={name} maxLength={NAME_MAX} placeholder={tr('tournaments.namePlaceholder', T.namePlaceholder)} onChange={(e) => setName(e.target.value.slice(0, NAME_MAX))} />
          <small>{`${name.length}/${NAME_MAX}`}</small>
        </label>
        <div className="qzn-gt-choices">
          {SIMPLE_GAMES.map((g) => (
            <button key={g.id} type="button" className={`qzn-gt-choice${game === g.id ? ' on' : ''}`} aria-pressed={game === g.id} onClick={() => setGame(g.id)}>{`${g.emoji} ${simpleGameLabel(g.id)}`}</button>
          ))}
        </div>
        <div className="qzn-gt-choices">
          {SIZES.map((n) => <button key={n} type="button" className={`qzn-gt-choice${maxPlayers === n ? ' on' : ''}`} aria-pressed={maxPlayers === n} onClick={() => setMax(n)}>{n}</button>)}
        </div>
        <div className="qzn-gt-choices">
          {SIMPLE_FORMATS.map((f) => (
            <button key={f} type="button" className={`qzn-gt-choice${format === f ? ' on' : ''}`} aria-pressed={format === f} onClick={() => setFormat(f)}>
              <strong>{simpleFormatLabel(f)}</strong><small>{simpleFormatHint(f)}</small>
            </button>
          ))}
        </div>
        {error && <p role="alert">{error}</p>}
      </div>
      <footer className="qzn-gt-actions"><Button loading={busy} onClick={() => void submit()}>{tr('tournaments.create', T.create)}</Button></footer>
    </Dialog>
  );
}

function RosterDialog({ t, onClose }: { t: SimpleTournament; onClose: () => void }) {
  const { t: tr } = useTranslation();
  const st = useTournamentsStore();
  const seeded = st.rosters[t.id];
  const [players, setPlayers] = useState<RosterEntry[]>(() => seeded?.map(({ id, username, score }) => ({ id, username, score })) ?? []);
  const [pseudo, setPseudo] = useState('');
  const [score, setScore] = useState('');
  const full = players.length >= t.maxPlayers;
  const add = () => {
    if (!pseudo.trim() || full) return;
    setPlayers((p) => [...p, { id: rosterId(), username: pseudo.trim(), score: rosterScore(score) }]);
    setPseudo('');
    setScore('');
  };
  const remove = (id: string) => {
    setPlayers((p) => p.filter((x) => x.id !== id));
    st.clearSeed(t.id);
  };
  const autoSeed = async () => {
    const done = await st.seed(t.id, players, t.maxPlayers);
    if (done) showToast({ variant: 'success', title: tr('tournaments.seeded', T.seeded), description: tr('tournaments.seededText', { n: done.length, defaultValue: T.seededText }) });
  };
  const footer = seeded
    ? tr('tournaments.seededFooter', { n: seeded.length, defaultValue: T.seededFooter })
    : players.length >= 2 ? tr('tournaments.ready', T.ready) : tr('tournaments.addTwo', T.addTwo);
  return (
    <Dialog open onClose={onClose} title={tr('tournaments.roster', { name: t.name, defaultValue: T.roster })} description={`${players.length} / ${t.maxPlayers}`}>
      <div className="qzn-gt-form" onKeyDown={(e) => e.key === 'Enter' && add()}>
        <input aria-label={tr('tournaments.pseudo', T.pseudo)} value={pseudo} disabled={full} onChange={(e) => setPseudo(e.target.value)} />
        <input aria-label={tr('tournaments.score', T.score)} inputMode="numeric" value={score} disabled={full} onChange={(e) => setScore(e.target.value)} />
        <Button size="sm" aria-label={tr('tournaments.add', T.add)} disabled={full} onClick={add}><Plus size={14} /></Button>
        {full && <small>{tr('tournaments.rosterFull', T.rosterFull)}</small>}
      </div>
      <ul className="qzn-gt-list">
        {(seeded ?? players).map((p) => (
          <li key={p.id}>
            {'seed' in p ? `#${(p as { seed: number }).seed} ` : ''}{p.username} · {p.score}{' '}
            <button type="button" aria-label={tr('tournaments.remove', T.remove)} onClick={() => remove(p.id)}>×</button>
          </li>
        ))}
      </ul>
      <footer className="qzn-gt-actions">
        <small>{footer}</small>
        <Button loading={st.seedLoading} disabled={players.length < 2} onClick={() => void autoSeed()}>{tr('tournaments.autoSeed', T.autoSeed)}</Button>
      </footer>
    </Dialog>
  );
}
