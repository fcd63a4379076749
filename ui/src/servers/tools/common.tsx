// Pieces the server sections share: what sections needing the console show
// without it.
import { EmptyState } from '../../shell/kit';
import type { PartyRconConfig, ServerCtx } from './types';

/** What sections that need the console show without a configuration with password. */
export function RconRequired({ ctx }: { ctx: ServerCtx }) {
  return (
    <div className="qzn-srv-required" data-testid="rcon-required">
      <EmptyState
        title="Connexion RCON requise"
        description={ctx.isAdmin ? "Configure la console dans l'onglet RCON." : 'La console RCON n\'est pas encore configurée. Demande à un admin de la party de l\'activer.'}
        action={ctx.isAdmin && ctx.openSection ? <button type="button" className="qzn-srv-link" onClick={() => ctx.openSection?.('rcon')}>Aller à l'onglet RCON</button> : undefined}
      />
    </div>
  );
}

/** A console configuration that can be used: saved, with its password here. */
export const rconReady = (c: PartyRconConfig | null): c is PartyRconConfig => !!c && c.hasPassword;
