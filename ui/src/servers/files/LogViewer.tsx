// The console's log views: the container's logs ("Docker") and the game log ("Jeu").
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function LogViewer({ ctx, source }: { ctx: ServerCtx; source: 'docker' | 'game' }) {
  return <EmptyState title={source === 'docker' ? 'Logs Docker' : 'Logs du jeu'} description={ctx.party.title} />;
}
