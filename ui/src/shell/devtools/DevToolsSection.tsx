// Settings › Dev Tools (never shown in production): the mock mode switch with
// its dates and per-collection counts, its reset, and the voice test bench.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { askConfirmation } from '../confirm';
import { tr } from '../i18n/tr';
import { useMockStore } from '../mock';
import { showToast } from '../toasts';
import { VoiceLab } from './VoiceLab';
import { formatDateTime } from '../i18n/time';

const when = (ms: number | null) => (ms === null ? null : formatDateTime(ms, { dateStyle: 'short', timeStyle: 'short' }));

/** Turns the mock mode on or off, with its toast. */
export function switchMock(on: boolean) {
  useMockStore.getState().setEnabled(on);
  showToast({ variant: on ? 'success' : 'default', title: on ? tr('devTools.mockOn', 'Mock Mode activé') : tr('devTools.mockOff', 'Mock Mode désactivé') });
}

/** The reset after its confirmation; answers whether it ran. */
export async function resetMock(confirm: (message: string) => Promise<boolean> = (m) => askConfirmation(m, { kind: 'warning' })): Promise<boolean> {
  const count = Object.keys(useMockStore.getState().stats().perCollection).length;
  if (!(await confirm(tr('devTools.resetConfirm', 'Restaurer les {{count}} collections depuis les fixtures par défaut ? Les données de démonstration modifiées seront perdues.', { count })))) return false;
  useMockStore.getState().resetAll();
  showToast({ variant: 'success', title: tr('devTools.resetDone', '{{count}} collections restaurées depuis les fixtures par défaut.', { count }) });
  return true;
}

export function DevToolsSection() {
  const { t } = useTranslation();
  const enabled = useMockStore((s) => s.enabled);
  const seededAt = useMockStore((s) => s.lastSeededAt);
  const resetAt = useMockStore((s) => s.lastResetAt);
  // The counts are read again after a reset (the data set lives outside the store).
  const [, setRound] = useState(0);
  const stats = useMockStore.getState().stats();
  return (
    <div className="qzn-settings-section" data-testid="devtools-section">
      <h3>{t('devTools.mockTitle')}</h3>
      <p className="qzn-profile-muted">{t('devTools.mockHint')}</p>
      <label className="qzn-check">
        <input type="checkbox" checked={enabled} onChange={(e) => switchMock(e.target.checked)} data-testid="devtools-mock" />
        {t('devTools.mockSwitch')}
      </label>
      <p data-testid="devtools-dates">
        {t('devTools.seededAt')} : {when(seededAt) ?? t('devTools.never')} · {t('devTools.resetAt')} : {when(resetAt) ?? t('devTools.never')}
      </p>
      <p className="qzn-profile-muted">{t('devTools.items', { count: stats.totalItems })}</p>
      <ul className="qzn-chips" data-testid="devtools-collections">
        {Object.entries(stats.perCollection).map(([name, n]) => <li key={name} data-collection={name}>{name} · {n}</li>)}
      </ul>
      <button type="button" className="qzn-btn qzn-btn-danger" onClick={() => void resetMock().then((done) => done && setRound((r) => r + 1))} data-testid="devtools-reset">{t('devTools.reset')}</button>
      <VoiceLab />
    </div>
  );
}
