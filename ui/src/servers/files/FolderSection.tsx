// "Dossier serveur (local)": the folder of the server this machine hosts for
// the party, known through its recorded install: its preset, its data volume
// or install folder, a button that shows it in the file manager, and the file
// browser on it.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { installedApi } from '../installed/api';
import { serverFolderOf, useInstallState } from '../installed/record';
import type { ServerCtx } from '../tools/types';
import { NO_INSTALL_TEXT } from './ConfigSection';
import { FileBrowser } from './FileBrowser';
import './files.css';

export function FolderSection({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const { state, preset } = useInstallState(ctx.party.id);
  const folder = serverFolderOf(state);
  const access = useMemo(() => (ctx.access && folder ? { ...ctx.access, basePath: folder } : null), [ctx.access, folder]);

  const reveal = async () => {
    if (!folder) return;
    try {
      await installedApi.revealFolder(folder);
    } catch (e) {
      showToast({ title: t('srvFiles.folder.openFailed', "Impossible d'ouvrir le dossier"), description: errorText(e), variant: 'danger' });
    }
  };

  return (
    <section className="qzn-srv-panel qzn-fs" data-testid="folder-section" data-party={ctx.party.id}>
      <h5>{t('srvFiles.folder.title', 'Dossier serveur (local)')}</h5>
      {!state || !folder ? (
        <EmptyState title={t('srvFiles.config.noInstall', NO_INSTALL_TEXT)} description={t('srvFiles.folder.noInstallHint', "Installe un serveur depuis l'onglet Install, ou importe-le dans l'onglet RCON.")} />
      ) : (
        <>
          <div className="qzn-srv-row">
            <span>
              <b>{preset?.label ?? state.presetId}</b> · <code data-testid="folder-path">{folder}</code>
            </span>
            <button type="button" className="qzn-srv-link" onClick={() => void reveal()}>{t('srvFiles.folder.reveal', "Ouvrir dans l'explorateur")}</button>
          </div>
          {access ? <FileBrowser key={folder} access={access} partyId={ctx.party.id} account={null} canPin /> : <p className="qzn-srv-muted">{t('srvFiles.folder.unavailable', 'Dossier serveur local indisponible.')}</p>}
        </>
      )}
    </section>
  );
}
