// Pieces the server sections share: what sections needing the console show
// without it.
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../../shell/kit';
import type { PartyRconConfig, ServerCtx } from './types';

/** What sections that need the console show without a configuration with password. */
export function RconRequired({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-srv-required" data-testid="rcon-required">
      <EmptyState
        title={t('srvTools.rconRequired.title', 'Connexion RCON requise')}
        description={ctx.isAdmin ? t('srvTools.rconRequired.admin', "Configure la console dans l'onglet RCON.") : t('srvTools.rconRequired.member', "La console RCON n'est pas encore configurée. Demande à un admin de la party de l'activer.")}
        action={ctx.isAdmin && ctx.openSection ? <button type="button" className="qzn-srv-link" onClick={() => ctx.openSection?.('rcon')}>{t('srvTools.rconRequired.go', "Aller à l'onglet RCON")}</button> : undefined}
      />
    </div>
  );
}

/** A console configuration that can be used: saved, with its password here. */
export const rconReady = (c: PartyRconConfig | null): c is PartyRconConfig => !!c && c.hasPassword;
