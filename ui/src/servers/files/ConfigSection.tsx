// The pinned configuration files of a server party.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function ConfigSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Configuration du serveur" description={ctx.party.title} />;
}
