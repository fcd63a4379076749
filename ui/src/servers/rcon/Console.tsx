// "Console serveur": the live RCON console of a party's server, with the
// admins' log views beside it. It connects by itself when a password is
// stored, reconnects when the address or game changes, and disconnects when
// left. Errors of commands become "[erreur]" lines, not toasts.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import { errorText } from '../../shell/bridge';
import { showToast } from '../../shell/toasts';
import { LogViewer } from '../files/LogViewer';
import { serverToolsApi } from '../tools/api';
import type { PartyRconConfig, ServerCtx } from '../tools/types';
import { listCommand } from './games';
import { errorTag, extractPlayerNames, LINE_CLASS_LABEL, LINE_CLASSES, lineClass, quickCommands, replyLines, VIEW_LIMITS, visibleLines, type LineClass, type ViewLimit } from './logic';
import { rconActions, useConsoleLines } from './store';
import { useScreenShown } from '../../shell/screenShown';

type Status = 'idle' | 'connecting' | 'connected' | 'error';
type ConsoleTab = 'rcon' | 'docker' | 'game';

const REFRESH_MS = 3000;

export function Console({ ctx, config }: { ctx: ServerCtx; config: PartyRconConfig | null }) {
  const { t } = useTranslation();
  const hasPassword = !!config?.hasPassword;
  // Until a tab is picked, RCON when a password is stored, else Docker for admins.
  const [picked, setTab] = useState<ConsoleTab | null>(null);
  const tab: ConsoleTab = picked ?? (hasPassword || !ctx.isAdmin ? 'rcon' : 'docker');
  const tabs: ConsoleTab[] = ['rcon', ...(ctx.isAdmin ? (['docker'] as const) : []), ...(ctx.isAdmin && ctx.access ? (['game'] as const) : [])];
  const label: Record<ConsoleTab, string> = { rcon: 'RCON', docker: 'Docker', game: t('srvRcon.console.tabGame', 'Jeu') };
  return (
    <section className="qzn-srv-panel qzn-rcon-console" data-testid="rcon-console" aria-label={t('srvRcon.console.title', 'Console serveur')}>
      <header className="qzn-srv-row">
        <h5>{t('srvRcon.console.title', 'Console serveur')}</h5>
        <div role="tablist" aria-label={t('srvRcon.console.tabsLabel', 'Onglets de la console')} className="qzn-pch-tabs">
          {tabs.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} data-tab={id} onClick={() => setTab(id)}>{label[id]}</button>
          ))}
        </div>
      </header>
      {tab === 'rcon' && (config && hasPassword ? <RconConsole key={config.passwordKeychainKey} ctx={ctx} config={config} /> : <NoPassword isAdmin={ctx.isAdmin} />)}
      {tab === 'docker' && <LogViewer ctx={ctx} source="docker" />}
      {tab === 'game' && <LogViewer ctx={ctx} source="game" />}
    </section>
  );
}

function NoPassword({ isAdmin }: { isAdmin: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-rcon-nopass" data-testid="rcon-no-password">
      <p><b>{t('srvRcon.console.noPassword', 'Aucun mot de passe RCON enregistré.')}</b> {t('srvRcon.console.noPasswordHint', 'Configure la console ci-dessus pour envoyer des commandes.')}</p>
      {isAdmin && <p className="qzn-srv-muted">{t('srvRcon.console.dockerLogs', "Les logs Docker restent disponibles dans l'onglet Docker.")}</p>}
    </div>
  );
}

function RconConsole({ ctx, config }: { ctx: ServerCtx; config: PartyRconConfig }) {
  void ctx;
  const { t } = useTranslation();
  const serverId = config.passwordKeychainKey;
  const { host, port, game } = config;
  const lines = useConsoleLines(serverId);
  const [status, setStatus] = useState<Status>('idle');
  const [pingMs, setPingMs] = useState<number | null>(null);
  const [input, setInput] = useState('');
  const [running, setRunning] = useState(false);
  const [autoRefresh, setAutoRefresh] = useState(false);
  const [limit, setLimit] = useState<ViewLimit>(300);
  const [classes, setClasses] = useState<ReadonlySet<LineClass>>(() => new Set(LINE_CLASSES));
  const [filter, setFilter] = useState('');
  const [players, setPlayers] = useState<string[] | null>(null);
  const connecting = useRef(false);
  const busy = useRef(false);
  const alive = useRef(true);
  const view = useRef<HTMLDivElement>(null);

  // The connection the console opens by itself (on opening, on a new address)
  // says why it failed on the console's own line; only one the user asked for
  // raises a toast, so a test of the settings is not told twice.
  const [failure, setFailure] = useState<string | null>(null);
  const connect = useCallback(async (asked = false) => {
    if (connecting.current) return;
    connecting.current = true;
    setStatus('connecting');
    setFailure(null);
    try {
      const r = await serverToolsApi.rconConnect(serverId, host, port, game);
      if (!alive.current) return;
      if (!r.connected) throw new Error(t('srvRcon.console.refused', 'Connexion refusée.'));
      setStatus('connected');
      setPingMs(r.pingMs);
      showToast({ title: t('srvRcon.console.opened', 'Console RCON ouverte'), description: t('srvRcon.console.ping', 'Ping {{ms}} ms', { ms: r.pingMs ?? '?' }), variant: 'success' });
    } catch (e) {
      if (!alive.current) return;
      setStatus('error');
      setPingMs(null);
      setFailure(errorText(e));
      if (asked) showToast({ title: t('srvRcon.console.failed', 'Connexion RCON échouée'), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      connecting.current = false;
    }
  }, [serverId, host, port, game, t]);

  // Connects with the stored password, again when the address or the game
  // changes; leaving (or a change) closes the previous session.
  useEffect(() => {
    alive.current = true;
    void connect();
    return () => {
      alive.current = false;
      setStatus('idle');
      void serverToolsApi.rconDisconnect(serverId).catch(() => undefined);
    };
  }, [connect, serverId]);

  /** Echoes and sends one command; its reply's lines follow it. */
  const run = useCallback(async (command: string, quiet = false): Promise<string | null> => {
    const cmd = command.trim();
    if (!cmd || busy.current) return null;
    busy.current = true;
    setRunning(true);
    const { appendConsoleLine } = rconActions();
    if (!quiet) appendConsoleLine(serverId, `> ${cmd}`);
    try {
      const reply = await serverToolsApi.rconSend(serverId, cmd);
      if (!quiet) replyLines(reply).forEach((l) => appendConsoleLine(serverId, l));
      return reply;
    } catch (e) {
      appendConsoleLine(serverId, `${errorTag()} ${errorText(e)}`);
      return null;
    } finally {
      busy.current = false;
      setRunning(false);
    }
  }, [serverId]);

  const screenShown = useScreenShown();
  useEffect(() => {
    if (!autoRefresh || status !== 'connected' || !screenShown) return;
    const timer = window.setInterval(() => { if (!busy.current) void run(listCommand(game)); }, REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [autoRefresh, status, game, run, screenShown]);

  const { shown, hidden } = useMemo(() => visibleLines(lines, limit, classes, filter), [lines, limit, classes, filter]);

  useEffect(() => {
    const el = view.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [shown.length]);

  const send = async () => {
    const cmd = input.trim();
    if (!cmd) return;
    setInput('');
    await run(cmd);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void send();
    }
  };
  const toggleClass = (c: LineClass) => setClasses((prev) => {
    const next = new Set(prev);
    if (next.has(c)) next.delete(c);
    else next.add(c);
    return next;
  });
  const openPlayers = async () => {
    const reply = await run(listCommand(game), true);
    setPlayers(reply === null ? [] : extractPlayerNames(game, reply));
  };

  const chip = status === 'connected' ? `${t('srvRcon.console.connected', 'RCON connectée')}${pingMs !== null ? ` · ${pingMs} ms` : ''}` : status === 'connecting' ? t('srvRcon.console.connecting', 'Connexion RCON…') : t('srvRcon.console.offline', 'RCON hors ligne');

  return (
    <div className="qzn-rcon" data-testid="rcon-console-body" data-status={status}>
      <div className="qzn-srv-row">
        <span className={`qzn-rcon-chip is-${status}`} data-testid="rcon-status">{chip}</span>
        {status !== 'connected' && status !== 'connecting' && (
          <Button size="sm" variant="secondary" onClick={() => void connect(true)} data-testid="rcon-connect">{status === 'error' ? t('srvRcon.console.retry', 'Réessayer la connexion') : t('srvRcon.console.connect', 'Se connecter au RCON')}</Button>
        )}
        <label className="qzn-srv-muted">
          <input type="checkbox" checked={autoRefresh} onChange={(e) => setAutoRefresh(e.target.checked)} /> {t('srvRcon.console.autoRefresh', 'Rafraîchir toutes les 3 s')}
        </label>
        <Button size="sm" variant="secondary" onClick={() => void openPlayers()} disabled={status !== 'connected' || running} data-testid="rcon-players">{t('srvRcon.console.players', 'Joueurs')}</Button>
      </div>
      {status === 'error' && failure && <p className="qzn-srv-muted qzn-rcon-failure" role="status" data-testid="rcon-failure">{failure}</p>}
      <div className="qzn-rcon-quick" aria-label={t('srvRcon.console.shortcuts', 'Raccourcis')}>
        {quickCommands(game).map((q) => (
          <button key={q.label} type="button" className={q.danger ? 'is-danger' : undefined} onClick={() => setInput(q.text)}>{q.label}</button>
        ))}
      </div>
      <div className="qzn-srv-row qzn-rcon-filters">
        <select aria-label={t('srvRcon.console.limitLabel', 'Lignes affichées')} value={limit} onChange={(e) => setLimit(Number(e.target.value) as ViewLimit)}>
          {VIEW_LIMITS.map((n) => <option key={n} value={n}>{t('srvRcon.console.limitOption', '{{n}} lignes', { n })}</option>)}
        </select>
        {LINE_CLASSES.map((c) => (
          <button key={c} type="button" className={`qzn-rcon-class is-${c}`} aria-pressed={classes.has(c)} onClick={() => toggleClass(c)}>{t(`srvRcon.console.classes.${c}`, LINE_CLASS_LABEL[c])}</button>
        ))}
        <input type="search" aria-label={t('srvRcon.console.filterLabel', 'Filtrer la console')} placeholder={t('srvRcon.console.filterPlaceholder', 'Filtrer…')} value={filter} onChange={(e) => setFilter(e.target.value)} />
        <Button size="sm" variant="ghost" onClick={() => rconActions().clearConsole(serverId)}>{t('srvRcon.console.clear', 'Effacer')}</Button>
      </div>
      <div className="qzn-rcon-lines" ref={view} data-testid="rcon-lines" role="log" aria-live="polite">
        {shown.length === 0 ? (
          <p className="qzn-srv-muted">{t('srvRcon.console.empty', '— Console vide. Tape une commande ou utilise les raccourcis ci-dessus. —')}</p>
        ) : (
          shown.map((l, i) => <div key={i} className={`qzn-rcon-line is-${lineClass(l)}`}>{l}</div>)
        )}
      </div>
      {hidden > 0 && <p className="qzn-srv-muted" data-testid="rcon-hidden">{t('srvRcon.console.hidden', hidden > 1 ? '{{count}} lignes masquées par les filtres' : '{{count}} ligne masquée par les filtres', { count: hidden })}</p>}
      <div className="qzn-srv-row">
        <input className="qzn-input qzn-rcon-input" aria-label={t('srvRcon.console.commandLabel', 'Commande RCON')} placeholder={t('srvRcon.console.commandPlaceholder', 'Commande…')} value={input} disabled={running} onChange={(e) => setInput(e.target.value)} onKeyDown={onKey} data-testid="rcon-input" />
        <Button size="sm" onClick={() => void send()} disabled={running || !input.trim()} data-testid="rcon-send">{t('srvRcon.console.send', 'Envoyer')}</Button>
      </div>
      <Dialog open={players !== null} onClose={() => setPlayers(null)} title={t('srvRcon.console.onlineTitle', 'Joueurs en ligne')}>
        {players && players.length === 0 ? (
          <p className="qzn-srv-muted">{t('srvRcon.console.noPlayers', 'Aucun joueur trouvé.')}</p>
        ) : (
          <ul className="qzn-rcon-players" data-testid="rcon-player-names">
            {players?.map((n) => (
              <li key={n}><button type="button" onClick={() => { setInput((v) => (v && !v.endsWith(' ') ? `${v} ${n}` : `${v}${n}`)); setPlayers(null); }}>{n}</button></li>
            ))}
          </ul>
        )}
      </Dialog>
    </div>
  );
}
