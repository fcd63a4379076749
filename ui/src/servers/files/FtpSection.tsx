// The FTP section of a public server party: the file-access configuration
// and, for SFTP, the file browser and its editor.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';
import { FileBrowser } from './FileBrowser';
import type { FileProtocol } from './logic';
import { SftpConfigPanel } from './SftpConfigPanel';
import './files.css';

export const accountOf = (c: { username: string; host: string; port: number } | null) => (c ? `${c.username}@${c.host}:${c.port}` : null);

export function FtpSection({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [protocol, setProtocol] = useState<FileProtocol>('sftp');
  const saved = ctx.sftpConfig;
  const sftp = protocol === 'sftp' && (!saved || saved.protocol === 'sftp');
  return (
    <div className="qzn-fs" data-testid="ftp-section">
      <SftpConfigPanel ctx={ctx} onProtocol={setProtocol} />
      {!sftp ? (
        <EmptyState title={t('srvFiles.ftp.sftpOnly', 'Browser disponible uniquement en SFTP')} description={t('srvFiles.ftp.sftpOnlyHint', 'Choisis le protocole « SFTP (SSH) » et enregistre pour parcourir et éditer les fichiers du serveur.')} />
      ) : ctx.access && ctx.access.kind === 'sftp' ? (
        <FileBrowser access={ctx.access} partyId={ctx.party.id} account={accountOf(saved)} canPin />
      ) : (
        <EmptyState title={t('srvFiles.needSftp', 'Connexion SFTP requise')} description={t('srvFiles.ftp.needSftpHint', 'Enregistre la configuration SFTP avec son mot de passe pour parcourir les fichiers.')} />
      )}
    </div>
  );
}
