// The live ETLegacy match of a server party.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function LiveMatchSection({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Match en direct" description={ctx.party.title} />;
}
