// "Dossier serveur (local)": the folder of the server this machine hosts for
// the party, known through its recorded install.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';
import { NO_INSTALL_TEXT } from './ConfigSection';
import './files.css';

export function FolderSection({ ctx }: { ctx: ServerCtx }) {
  return (
    <section className="qzn-srv-panel qzn-fs" data-testid="folder-section" data-party={ctx.party.id}>
      <h5>Dossier serveur (local)</h5>
      {/* Installs are recorded by server hosting, which this version lacks. */}
      <EmptyState title={NO_INSTALL_TEXT} description="Les installations de serveurs par Qu3nzo arrivent avec l'hébergement de serveurs." />
    </section>
  );
}
