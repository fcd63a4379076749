// The console's log views: the container's output ("Docker") and the game's
// own log ("Jeu"), fetched through the file access's shell. Both need the
// server's recorded install (its container, preset and data folder).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { installRecordOf, useInstallState, type InstallRecord } from '../installed/record';
import type { ServerCtx } from '../tools/types';
import {
  CONTAINER_TEXT, dockerLogsCommand, EMPTY_OUTPUT_TEXT, GAME_LOG_DIR_TEXT, gameLogFolder, gameLogScript, isContainerName, LOG_EXEC_TIMEOUT, onlinePlayers, parseGameLog, TAIL_SIZES,
} from './gameLog';
import { NO_ACCESS_TEXT } from './logic';
import './files.css';
import { useScreenShown } from '../../shell/screenShown';

export type { InstallRecord };

const REFRESH_MS = 3000;

/** `install` replaces the party's recorded install (tests). */
export function LogViewer({ ctx, source, install: given }: { ctx: ServerCtx; source: 'docker' | 'game'; install?: InstallRecord | null }) {
  const { t, i18n } = useTranslation();
  const access = ctx.access;
  const recorded = useInstallState(ctx.party.id).state;
  const install = useMemo(() => (given !== undefined ? given : installRecordOf(recorded)), [given, recorded]);
  const [lines, setLines] = useState(300);
  const [auto, setAuto] = useState(false);
  const [output, setOutput] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [linux, setLinux] = useState(true);
  const running = useRef(false);
  const view = useRef<HTMLPreElement | null>(null);

  useEffect(() => {
    if (access?.kind !== 'local') return;
    let live = true;
    framework.osPlatform().then((p) => live && setLinux(p === 'linux'), () => {});
    return () => {
      live = false;
    };
  }, [access?.kind]);

  const command = useMemo((): { text: string } | { error: string } => {
    if (source === 'docker') {
      const name = install?.container ?? null;
      return isContainerName(name) ? { text: dockerLogsCommand(name, lines, access?.kind !== 'local' || linux) } : { error: t('srvLogs.noContainer', CONTAINER_TEXT) };
    }
    const folder = gameLogFolder(install?.preset ?? '', install?.dataFolder, access?.basePath ?? '/');
    return folder ? { text: gameLogScript(folder, lines) } : { error: t('srvLogs.noLogDir', GAME_LOG_DIR_TEXT) };
  }, [source, install, lines, linux, access?.kind, access?.basePath, t]);

  const fetchLogs = useCallback(async () => {
    if (!access || !('text' in command) || running.current) return;
    running.current = true;
    try {
      const r = await access.exec(command.text, LOG_EXEC_TIMEOUT);
      setOutput([r.stdout, r.stderr].filter(Boolean).join('\n'));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      running.current = false;
    }
  }, [access, command]);

  useEffect(() => {
    void fetchLogs();
  }, [fetchLogs]);

  const shown = useScreenShown();
  useEffect(() => {
    if (!auto || !shown) return;
    const timer = window.setInterval(() => void fetchLogs(), REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [auto, fetchLogs, shown]);

  useEffect(() => {
    const el = view.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [output]);

  // The events are worded in the interface's language: a new language words them again.
  const parsed = useMemo(() => (source === 'game' && output ? parseGameLog(output) : null), [source, output, i18n.language]);

  if (!access) return <p className="qzn-fs-error" data-testid="log-viewer-error">{t('srvLogs.noAccess', NO_ACCESS_TEXT)}</p>;
  if ('error' in command) return <p className="qzn-fs-error" data-testid="log-viewer-error">{command.error}</p>;

  return (
    <div className="qzn-fs" data-testid={`log-viewer-${source}`}>
      <div className="qzn-fs-logbar">
        <label>
          {t('srvLogs.lines', 'Lignes')}{' '}
          <select value={lines} onChange={(e) => setLines(Number(e.target.value))}>
            {TAIL_SIZES.map((n) => (
              <option key={n} value={n}>{n}</option>
            ))}
          </select>
        </label>
        <label>
          <input type="checkbox" checked={auto} onChange={(e) => setAuto(e.target.checked)} /> {t('srvLogs.auto', 'Auto (3 s)')}
        </label>
        <button type="button" className="qzn-srv-link" onClick={() => void fetchLogs()}>{t('srvLogs.refresh', 'Rafraîchir')}</button>
      </div>
      {error && <p className="qzn-fs-error">{error}</p>}
      {parsed ? (
        <>
          <div className="qzn-fs-roster">
            {onlinePlayers(parsed.roster).map((p) => (
              <span key={p.userid}>
                {p.team || '—'} · {p.name}
                {p.bot ? ` ${t('srvLogs.bot', '(bot)')}` : ''}
              </span>
            ))}
          </div>
          <pre className="qzn-fs-text qzn-fs-log" ref={view}>
            {parsed.events.map((ev, i) => (
              <div key={i} className={`qzn-fs-ev-${ev.kind}`}>
                {ev.time ? `${ev.time} ` : ''}
                {ev.text}
              </div>
            ))}
          </pre>
        </>
      ) : (
        <pre className="qzn-fs-text qzn-fs-log" ref={view}>{output === null ? '' : output.trim() ? output : t('srvLogs.emptyOutput', EMPTY_OUTPUT_TEXT)}</pre>
      )}
    </div>
  );
}
