// The players section of a server party.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function PlayersSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Joueurs en ligne" description={ctx.party.title} />;
}
