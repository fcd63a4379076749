// Settings › Confidentialité, "RGPD — Mes données": the personal-data export
// saved as a JSON file, and the account deletion behind a password.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { endingSession } from '../../shell/auth/relaunch';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, PasswordInput } from '../../shell/kit';
import { saveTextFile } from '../../shell/saveFile';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { gdprApi } from '../api';
import { exportFileName, exportText } from '../security';

const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

function DeleteDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  // Closing (cancel, Escape) forgets the typed password; not while deleting.
  const close = () => {
    if (busy) return;
    setPassword('');
    onClose();
  };
  const confirm = async () => {
    if (!password) return danger(t('gdprSettings.passwordRequired'));
    setBusy(true);
    // The deletion ends the page's session: the polls it refuses meanwhile
    // are not a session ended elsewhere.
    await endingSession(async () => {
      try {
        await gdprApi.deleteAccount(password);
      } catch (e) {
        setBusy(false);
        danger(t('gdprSettings.deleteFailed'), errorText(e));
        return;
      }
      setBusy(false);
      setPassword('');
      onClose();
      showToast({ variant: 'success', title: t('gdprSettings.deletedTitle'), description: t('gdprSettings.deletedDesc') });
      await useAuthStore.getState().actions.signOut();
    });
  };
  return (
    <Dialog open={open} onClose={close} closeOnBackdrop={!busy} title={t('gdprSettings.dialogTitle')} description={t('gdprSettings.dialogDesc')}>
      <form onSubmit={(e) => { e.preventDefault(); void confirm(); }} data-testid="gdpr-delete-dialog">
        <PasswordInput id="gdpr-delete-password" label={t('gdprSettings.password')} value={password} onChange={(e) => setPassword(e.target.value)} autoComplete="current-password" disabled={busy} />
        <div className="qzn-settings-row">
          <Button type="submit" variant="danger" size="sm" loading={busy} data-testid="gdpr-delete-confirm">{t('gdprSettings.confirm')}</Button>
          <Button size="sm" variant="ghost" onClick={close} disabled={busy}>{t('gdprSettings.cancel')}</Button>
        </div>
      </form>
    </Dialog>
  );
}

export function GdprSection() {
  const { t } = useTranslation();
  const [exporting, setExporting] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const runExport = async () => {
    const session = useAuthStore.getState();
    if (!session.token) return danger(t('gdprSettings.sessionExpired'));
    setExporting(true);
    try {
      const answer = await gdprApi.exportData();
      const name = exportFileName(answer.user_id, answer.generated_at_unix);
      const outcome = await saveTextFile(name, exportText(answer), { title: t('gdprSettings.saveTitle'), name: t('gdprSettings.saveFilter'), extensions: ['json'], type: 'application/json' });
      if (outcome !== 'cancelled') showToast({ variant: 'success', title: t('gdprSettings.exportDone'), description: name });
    } catch (e) {
      danger(t('gdprSettings.exportFailed'), errorText(e));
    } finally {
      setExporting(false);
    }
  };
  return (
    <section className="qzn-settings-card" data-testid="gdpr">
      <h3>{t('gdprSettings.title')}</h3>
      <p className="qzn-profile-muted">{t('gdprSettings.exportHint')}</p>
      <div className="qzn-settings-row">
        <Button size="sm" variant="secondary" loading={exporting} onClick={runExport} data-testid="gdpr-export">{t('gdprSettings.export')}</Button>
      </div>
      <p className="qzn-profile-muted">{t('gdprSettings.deleteHint')}</p>
      <div className="qzn-settings-row">
        <Button size="sm" variant="danger" onClick={() => setDeleting(true)} data-testid="gdpr-delete">{t('gdprSettings.delete')}</Button>
      </div>
      <DeleteDialog open={deleting} onClose={() => setDeleting(false)} />
    </section>
  );
}
