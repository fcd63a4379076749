// The local server folder of a dedicated_local party.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function FolderSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Dossier serveur (local)" description={ctx.party.title} />;
}
