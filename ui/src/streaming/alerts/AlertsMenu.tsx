// The studio header's "Alerts" menu: the overlay switch, simulated alerts of
// each kind, a random one, emptying the queue, and (official tier and above)
// the alert editor.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bell, Dices, Pencil, Trash2 } from 'lucide-react';
import { tierAtLeast, useTier } from '../../accounts';
import { Button, useDismiss } from '../../shell/kit';
import { AlertEditor } from './AlertEditor';
import { ALERT_KINDS, alertLabel, type AlertKind } from './render';
import { simulatedPayload, useStreamAlertsStore } from './store';
import './alerts.css';

/** The menu's ranges for a simulated alert of one kind. */
export const MENU_RANGES: Record<'sub' | 'raid' | 'tip', [number, number]> = { sub: [1, 12], raid: [20, 219], tip: [10, 99] };

const POP_WIDTH = 280;

export function simulateAlert(kind: AlertKind): string {
  return useStreamAlertsStore.getState().actions.push(kind, simulatedPayload(kind, MENU_RANGES));
}

export function AlertsMenu() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [at, setAt] = useState<{ top: number; left: number } | null>(null);
  const [editing, setEditing] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss(open, root, () => setOpen(false));
  const enabled = useStreamAlertsStore((s) => s.enabled);
  const waiting = useStreamAlertsStore((s) => s.queue.length);
  const actions = useStreamAlertsStore((s) => s.actions);
  const canEdit = tierAtLeast(useTier(), 'official');
  // The panel opens under its button and stays inside the window, wherever
  // the header puts the button.
  const toggle = (button: HTMLElement) => {
    const r = button.getBoundingClientRect();
    setAt({ top: r.bottom + 6, left: Math.max(8, Math.min(r.left, window.innerWidth - POP_WIDTH - 8)) });
    setOpen(!open);
  };

  return (
    <div className="qzn-alerts-menu" ref={root}>
      <Button size="sm" variant="secondary" leftIcon={<Bell size={14} />} aria-expanded={open} aria-haspopup="true" onClick={(e) => toggle(e.currentTarget)} data-testid="alerts-menu">
        {t('streaming.alerts.menu.title', 'Alerts')}
      </Button>
      {open && (
        <div className="qzn-alerts-pop" style={at ?? undefined} role="group" aria-label={t('streaming.alerts.menu.title', 'Alerts')} data-testid="alerts-menu-panel">
          <label className="qzn-alerts-toggle">
            <input type="checkbox" checked={enabled} onChange={(e) => actions.setEnabled(e.target.checked)} data-testid="alerts-enabled" />
            {t('streaming.alerts.menu.overlay', 'Overlay alerts actif')}
          </label>
          <h4>{t('streaming.alerts.menu.simulate', 'Simuler')}</h4>
          <div className="qzn-alerts-row">
            {ALERT_KINDS.map((kind) => (
              <Button key={kind} size="sm" variant="ghost" onClick={() => simulateAlert(kind)} data-testid={`alerts-simulate-${kind}`}>
                {alertLabel(kind)}
              </Button>
            ))}
          </div>
          <div className="qzn-alerts-row">
            <Button size="sm" variant="ghost" leftIcon={<Dices size={14} />} onClick={() => actions.simulateRandom()} data-testid="alerts-random">
              {t('streaming.alerts.menu.random', 'Aléatoire')}
            </Button>
            <Button size="sm" variant="ghost" leftIcon={<Trash2 size={14} />} onClick={() => actions.clear()} data-testid="alerts-clear">
              {t('streaming.alerts.menu.clear', 'Vider la file ({{n}})', { n: waiting })}
            </Button>
          </div>
          {canEdit && (
            <Button size="sm" leftIcon={<Pencil size={14} />} onClick={() => { setOpen(false); setEditing(true); }} data-testid="alerts-edit">
              {t('streaming.alerts.menu.edit', 'Éditer les alertes')}
            </Button>
          )}
        </div>
      )}
      {editing && <AlertEditor onClose={() => setEditing(false)} />}
    </div>
  );
}
