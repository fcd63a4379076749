import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from './kit';
import { useUpdateStore } from './stores/update';
import { installUpdate, openApk } from './updates';
import './realtime.css';

/** The update dialog: release notes, download progress, install and restart. */
export function UpdateDialog() {
  const { t } = useTranslation();
  const { modalOpen, availableVersion, releaseNotes, status, error, downloadProgress, androidApkUrl } = useUpdateStore();
  const closeModal = useUpdateStore((s) => s.actions.closeModal);
  const [busy, setBusy] = useState(false);
  const close = useCallback(() => {
    if (!busy) closeModal();
  }, [busy, closeModal]);

  const install = async () => {
    if (busy) return;
    if (androidApkUrl) {
      await openApk(androidApkUrl);
      return;
    }
    setBusy(true);
    const outcome = await installUpdate();
    if (outcome !== 'installed') setBusy(false);
  };

  return (
    <Dialog
      open={modalOpen}
      onClose={close}
      closeOnBackdrop={!busy}
      title={t('updateDialog.title', 'Mise à jour disponible')}
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={close}>
            {t('updateDialog.later', 'Plus tard')}
          </Button>
          <Button loading={busy} onClick={install} data-testid="update-install">
            {busy
              ? t('updateDialog.installing', 'Installation…')
              : androidApkUrl
                ? t('updateDialog.downloadApk', "Télécharger l'APK")
                : t('updateDialog.install', 'Installer & relancer')}
          </Button>
        </>
      }
    >
      <div className="qzn-update" data-testid="update-dialog">
        {availableVersion && <p className="qzn-update-version">{t('updateDialog.version', { version: availableVersion, defaultValue: 'Qu3nzo v{{version}}' })}</p>}
        {releaseNotes && (
          <section className="qzn-update-notes">
            <h3>{t('updateDialog.notes', 'Nouveautés')}</h3>
            <p>{releaseNotes}</p>
          </section>
        )}
        {status === 'error' && error && (
          <p role="alert" className="qzn-update-error">
            {error}
          </p>
        )}
        {busy && (
          <div className="qzn-update-progress">
            <span>{t('updateDialog.downloading', 'Téléchargement en cours…')}</span>
            <span>{downloadProgress}%</span>
            <div className="qzn-update-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={downloadProgress}>
              <i style={{ width: `${downloadProgress}%` }} />
            </div>
          </div>
        )}
      </div>
    </Dialog>
  );
}
