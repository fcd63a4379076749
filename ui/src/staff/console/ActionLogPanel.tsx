// The side panel of the staff member's own recent actions on this machine.
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { askConfirmation } from '../../shell/confirm';
import { Button, IconButton } from '../../shell/kit';
import { logKindLabel } from './labels';
import { useActionLog } from './stores';
import { formatTime } from '../../shell/i18n/time';

export const LOG_PANEL_SIZE = 20;

export function ActionLogPanel({ onClose }: { onClose(): void }) {
  const { t, i18n } = useTranslation();
  const entries = useActionLog((s) => s.entries);
  const clear = useActionLog((s) => s.actions.clear);
  const time = (ts: number) => formatTime(ts, { hour: '2-digit', minute: '2-digit', second: '2-digit' }, i18n.language);
  const askClear = async () => {
    if (await askConfirmation(t('adminShell.log.confirmClear', { count: entries.length }))) clear();
  };
  return (
    <aside className="qzn-admin-log" data-testid="admin-log">
      <header>
        <h3>{t('adminShell.log.title')}</h3>
        <Button variant="ghost" size="sm" disabled={!entries.length} onClick={() => void askClear()}>{t('adminShell.log.clear')}</Button>
        <IconButton label={t('adminShell.log.close')} variant="ghost" onClick={onClose}><X size={14} /></IconButton>
      </header>
      {entries.length === 0 ? (
        <p className="qzn-muted">{t('adminShell.log.empty')}</p>
      ) : (
        <ol>
          {entries.slice(0, LOG_PANEL_SIZE).map((e) => (
            <li key={e.id} data-testid={`admin-log-entry-${e.id}`}>
              <div className="qzn-admin-log-head"><strong data-kind={e.kind}>{logKindLabel(e.kind)}</strong><span className="qzn-muted">{time(e.ts)}</span></div>
              <p>{e.summary}</p>
              {e.target && <p className="qzn-muted">{t('adminShell.log.target', { target: e.target })}</p>}
            </li>
          ))}
        </ol>
      )}
    </aside>
  );
}
