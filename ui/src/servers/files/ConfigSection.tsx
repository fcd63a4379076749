// "Configuration du serveur": the pinned files and the game's usual
// configuration files found in the server's base folder, in the editor.
import { useEffect, useMemo, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';
import { serverFolderOf, useInstallState } from '../installed/record';
import { FileBrowser } from './FileBrowser';
import { accountOf } from './FtpSection';
import { autoOpenNames, configFileList, isCounterStrike, readPinned, separatorOf } from './logic';
import './files.css';

export const NO_INSTALL_TEXT = 'Aucun serveur installé via Qu3nzo';
const EMPTY_TEXT = 'Aucun fichier de config détecté. Va dans l’onglet Dossier, ouvre un fichier (config, mod…) et clique « Ajouter à Configuration » pour l’épingler ici.';

export function ConfigSection({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const local = ctx.party.partyType === 'dedicated_local';
  // A server hosted here lives in its recorded install's folder.
  const folder = serverFolderOf(useInstallState(ctx.party.id).state);
  const access = useMemo(() => (local ? (ctx.access && folder ? { ...ctx.access, basePath: folder } : null) : ctx.access), [local, ctx.access, folder]);
  const slug = ctx.party.gameSlug ?? ctx.rconConfig?.game ?? null;
  const [files, setFiles] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!access) return;
    let live = true;
    setFiles(null);
    setError(null);
    const pinned = readPinned(ctx.party.id);
    access.list(access.basePath).then(
      (entries) => live && setFiles(configFileList(pinned, autoOpenNames(slug), entries, access.basePath, separatorOf(access.basePath))),
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setFiles(configFileList(pinned, [], [], access.basePath));
      },
    );
    return () => {
      live = false;
    };
  }, [access, ctx.party.id, slug]);

  const body = (() => {
    if (local && !folder) return <EmptyState title={t('srvFiles.config.noInstall', NO_INSTALL_TEXT)} />;
    if (local && !access) return <p className="qzn-srv-muted">{t('srvFiles.config.loading', 'Chargement…')}</p>;
    const saved = ctx.sftpConfig;
    if (saved && saved.protocol !== 'sftp') return <EmptyState title={t('srvFiles.config.editorSftpOnly', 'Éditeur disponible uniquement en SFTP')} />;
    if (!access) return <EmptyState title={t('srvFiles.needSftp', 'Connexion SFTP requise')} description={t('srvFiles.config.needSftpHint', "Configure l'accès SFTP dans l'onglet FTP.")} />;
    if (files === null) return <p className="qzn-srv-muted">{t('srvFiles.config.loading', 'Chargement…')}</p>;
    return (
      <>
        {error && <p className="qzn-fs-error" data-testid="config-list-error">{error}</p>}
        {files.length === 0 ? (
          <p className="qzn-srv-muted" data-testid="config-empty">{t('srvFiles.config.empty', EMPTY_TEXT)}</p>
        ) : (
          <FileBrowser access={access} partyId={ctx.party.id} account={access.kind === 'sftp' ? accountOf(saved) : null} files={files} />
        )}
      </>
    );
  })();

  return (
    <section className="qzn-srv-panel qzn-fs" data-testid="config-section">
      <h5>{t('srvFiles.config.title', 'Configuration du serveur')}</h5>
      {isCounterStrike(slug) && (
        <p className="qzn-fs-warn" data-testid="cs2-config-warning">
          <Trans i18nKey="srvFiles.config.cs2Warning" defaults="L'image du conteneur régénère <code>server.cfg</code> à partir des valeurs d'installation à chaque démarrage : tes modifications vont dans <code>gamemode_competitive_server.cfg</code>." components={{ code: <code /> }} />
        </p>
      )}
      {body}
    </section>
  );
}
