// "Studio vidéo › Auto-Highlight": clips of the last 15, 30 or 60 seconds
// cut from the running recording, by hand or when a game event crosses a
// rule's threshold, and the list of clips kept on this PC.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FolderOpen, Scissors, Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { recorder, videos } from '../api';
import { cutManualHighlight, fireRule, refreshCaptureClock, useCaptureClockStore, watchGameEvents } from './clips';
import { formatDuration, formatElapsed, formatSize, gameLabel, kindLabel, MAX_LABEL, relativeTime, statusLabel, WINDOWS } from './logic';
import { useAutoHighlightStore, useHighlightsStore } from './stores';
import './recorder.css';

/** Keeps the capture clock fresh every 2.5 s while the screen is shown. */
function useCaptureClock() {
  const refresh = () =>
    refreshCaptureClock().catch((e: unknown) => {
      console.warn('Highlights refresh failed', e);
    });
  useEffect(() => {
    void refresh();
  }, []);
  usePolling(refresh, 2500);
  return useCaptureClockStore();
}

function ManualClip() {
  const { t } = useTranslation();
  const clock = useCaptureClockStore();
  const defaultWindow = useHighlightsStore((s) => s.defaultWindowSec);
  const [label, setLabel] = useState('');
  const [busy, setBusy] = useState<number | null>(null);
  const cut = async (sec: number) => {
    setBusy(sec);
    await cutManualHighlight(sec, label);
    setBusy(null);
  };
  return (
    <div className="qzn-rec-panel" data-testid="highlights-manual">
      <h3>{t('recorder.hl.manual', 'Highlight manuel')}</h3>
      <p className="qzn-rec-clock" data-testid="highlights-clock" data-capturing={clock.capturing} data-elapsed={clock.elapsed ?? ''}>
        {clock.capturing
          ? clock.elapsed === null
            ? t('recorder.hl.clockUnknown', 'Capture en cours (durée inconnue)')
            : t('recorder.hl.clock', 'Capture en cours depuis {{time}}', { time: formatElapsed(clock.elapsed) })
          : t('recorder.hl.clockIdle', 'Aucune capture en cours — démarre-la dans « Enregistrer ».')}
      </p>
      <Input label={t('recorder.hl.label', 'Nom du clip (optionnel)')} placeholder={'ace_cs2'} value={label} maxLength={MAX_LABEL} onChange={(e) => setLabel(e.target.value)} data-testid="highlights-label" />
      <div className="qzn-rec-row">
        {WINDOWS.map((sec, i) => (
          <Button key={sec} variant={sec === defaultWindow ? 'primary' : 'secondary'} leftIcon={<Scissors size={14} />} loading={busy === sec} disabled={busy !== null || !clock.capturing} onClick={() => void cut(sec)} data-testid={`highlights-cut-${sec}`}>
            {i === 0 ? t('recorder.hl.last', 'Dernières {{sec}}s', { sec }) : `${sec}s`}
          </Button>
        ))}
      </div>
    </div>
  );
}

function AutoTrigger() {
  const { t } = useTranslation();
  const { enabled, rules, events, cooldownSec, actions } = useAutoHighlightStore();
  const [, setNow] = useState(0);
  // Relative times move on while the journal is shown.
  usePolling(() => setNow(Date.now()), 30000);
  return (
    <div className="qzn-rec-panel" data-testid="highlights-auto">
      <div className="qzn-rec-row qzn-rec-between">
        <h3>{t('recorder.auto.title', 'Déclenchement automatique')}</h3>
        <label className="qzn-rec-check">
          <input type="checkbox" checked={enabled} onChange={(e) => actions.setEnabled(e.target.checked)} data-testid="highlights-auto-enabled" />
          <span>{enabled ? t('recorder.auto.on', 'Actif') : t('recorder.auto.off', 'Inactif')}</span>
        </label>
      </div>
      <p className="qzn-rec-hint">{t('recorder.auto.hint', 'Coupe un clip quand un événement de jeu franchit le seuil d’une règle (scoreboard CS2 ou Rocket League lu à l’écran, log Minecraft).')}</p>
      <label className="qzn-rec-field qzn-rec-inline">
        <span>{t('recorder.auto.cooldown', 'Délai entre deux clips (s)')}</span>
        <input type="number" min={5} max={120} value={cooldownSec} onChange={(e) => actions.setCooldown(Number(e.target.value))} data-testid="highlights-cooldown" />
      </label>
      <table className="qzn-rec-rules">
        <thead>
          <tr>
            <th>{t('recorder.auto.game', 'Jeu')}</th>
            <th>{t('recorder.auto.kind', 'Événement')}</th>
            <th>{t('recorder.auto.threshold', 'Seuil')}</th>
            <th>{t('recorder.auto.window', 'Fenêtre')}</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rules.map((r) => (
            <tr key={r.id} data-rule={r.id}>
              <td>{gameLabel(r.game)}</td>
              <td>{kindLabel(r.kind)}</td>
              <td>
                <input type="number" min={1} max={20} value={r.threshold} onChange={(e) => actions.updateRule(r.id, { threshold: Number(e.target.value) })} aria-label={t('recorder.auto.threshold', 'Seuil')} />
              </td>
              <td>
                <select value={r.windowSec} onChange={(e) => actions.updateRule(r.id, { windowSec: Number(e.target.value) })} aria-label={t('recorder.auto.window', 'Fenêtre')}>
                  {WINDOWS.map((w) => (
                    <option key={w} value={w}>
                      {w}s
                    </option>
                  ))}
                </select>
              </td>
              <td className="qzn-rec-rule-actions">
                <label className="qzn-rec-check">
                  <input type="checkbox" checked={r.enabled} onChange={(e) => actions.updateRule(r.id, { enabled: e.target.checked })} aria-label={t('recorder.auto.ruleOn', 'Règle active')} />
                </label>
                <Button size="sm" variant="ghost" onClick={() => void fireRule(r)} data-testid={`highlights-test-${r.id}`}>
                  {t('recorder.auto.test', 'Test')}
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="qzn-rec-row qzn-rec-between">
        <h4>{t('recorder.auto.journal', 'Journal')}</h4>
        <Button size="sm" variant="ghost" disabled={!events.length} onClick={actions.clearEvents} data-testid="highlights-journal-clear">
          {t('recorder.auto.clear', 'Vider')}
        </Button>
      </div>
      {events.length ? (
        <ul className="qzn-rec-journal" data-testid="highlights-journal">
          {events.map((e) => (
            <li key={e.id} data-status={e.status}>
              <span className="qzn-rec-muted">{relativeTime(e.at)}</span>
              <span className={`qzn-rec-status qzn-rec-status-${e.status}`}>{statusLabel(e.status)}</span>
              <span>{e.label}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="qzn-rec-muted">{t('recorder.auto.noEvents', 'Aucun événement pour l’instant.')}</p>
      )}
    </div>
  );
}

function HighlightList() {
  const { t } = useTranslation();
  const highlights = useHighlightsStore((s) => s.highlights);
  const actions = useHighlightsStore((s) => s.actions);
  const count = highlights.length;
  // Files may have gone since the list was kept: sizes are read again whenever the list changes.
  useEffect(() => {
    let alive = true;
    void (async () => {
      for (const h of useHighlightsStore.getState().highlights) {
        const size = await recorder.fileSize(h.path).catch(() => 0);
        if (!alive) return;
        actions.setSize(h.id, size);
      }
    })();
    return () => {
      alive = false;
    };
  }, [count, actions]);
  const open = (path: string) => void recorder.openFolder(path).catch((e) => showToast({ variant: 'danger', title: t('recorder.openFailed', 'Ouverture impossible'), description: errorText(e) }));
  const remove = async (id: string, path: string) => {
    await recorder.deleteFile(path).catch(() => undefined);
    actions.remove(id);
  };
  return (
    <div className="qzn-rec-panel" data-testid="highlights-list">
      <h3>{t('recorder.hl.saved', 'Highlights enregistrés')}</h3>
      {!count ? (
        <EmptyState title={t('recorder.hl.empty', "Aucun highlight pour l'instant")} description={t('recorder.hl.emptyHint', 'Lance une capture, puis clique sur Dernières 15s / 30s / 60s.')} />
      ) : (
        <ul className="qzn-rec-clips">
          {highlights.map((h) => {
            const lost = h.sizeBytes === 0;
            return (
              <li key={h.id} data-testid="highlight-row" data-path={h.path} data-lost={lost}>
                <div className="qzn-rec-clip-main">
                  <strong>{h.label}</strong>
                  <span className="qzn-rec-muted">
                    {relativeTime(h.createdAt)} · {formatDuration(h.durationSec)} · {lost ? t('recorder.hl.missing', 'fichier absent') : formatSize(h.sizeBytes)}
                  </span>
                  <code>{h.path}</code>
                  {lost && <span className="qzn-rec-warn">{t('recorder.hl.lost', 'Fichier perdu')}</span>}
                </div>
                <div className="qzn-rec-row">
                  <Button size="sm" variant="secondary" leftIcon={<FolderOpen size={14} />} disabled={lost} onClick={() => open(h.path)}>
                    {t('recorder.hl.openFolder', 'Ouvrir dossier')}
                  </Button>
                  <Button size="sm" variant="ghost" leftIcon={<Trash2 size={14} />} onClick={() => void remove(h.id, h.path)} aria-label={t('recorder.hl.delete', 'Supprimer')} data-testid="highlight-delete">
                    {t('recorder.hl.delete', 'Supprimer')}
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export default function HighlightsScreen() {
  const { t } = useTranslation();
  useCaptureClock();
  useEffect(() => {
    watchGameEvents();
  }, []);
  const setTrending = useHighlightsStore((s) => s.actions.setTrending);
  useEffect(() => {
    void videos.highlightsTrending().then(setTrending);
  }, [setTrending]);
  const hint = useMemo(() => t('recorder.hl.subtitle', 'Les clips sont coupés sans ré-encodage dans le fichier en cours d’enregistrement et restent sur ce PC.'), [t]);
  return (
    <section className="qzn-rec" data-testid="highlights-screen">
      <header className="qzn-rec-head">
        <h2>{t('recorder.hl.title', 'Auto-Highlight')}</h2>
        <p>{hint}</p>
      </header>
      <div className="qzn-rec-grid">
        <div className="qzn-rec-col">
          <ManualClip />
          <HighlightList />
        </div>
        <AutoTrigger />
      </div>
    </section>
  );
}
