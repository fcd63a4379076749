// The FTP section: the SFTP configuration and the file browser.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function FtpSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Configuration FTP / SFTP" description={ctx.party.title} />;
}
