// The statistics section of a server party.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function StatsSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Statistiques" description={ctx.party.title} />;
}
