// The "Install" section of a server party: detection of the target system,
// choice of a preset, its parameters, the install run and, once installed,
// the lifecycle actions and resources.
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';

export function InstallPanel({ ctx }: { ctx: ServerCtx }) {
  return <EmptyState title="Installation du serveur" description={ctx.access ? 'Chargement…' : 'Connexion SSH requise'} />;
}
