// Pieces the server sections share: the state of a section that comes with
// server hosting, and what sections needing the console show without it.
import { EmptyState } from '../../shell/kit';
import type { PartyRconConfig, ServerCtx } from './types';

/** What a section that comes with server hosting shows until then. */
export function NotYetSection({ title }: { title: string }) {
  return <EmptyState title={title} description={NOT_YET} />;
}

const NOT_YET = "Arrive avec l'hébergement de serveurs Qu3nzo : pas encore disponible dans cette version.";

/** The same as a small panel, for a block above other panels. */
export function NotYetPanel({ title }: { title: string }) {
  return (
    <section className="qzn-srv-panel" aria-label={title}>
      <h5>{title}</h5>
      <p className="qzn-srv-muted">{NOT_YET}</p>
    </section>
  );
}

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
