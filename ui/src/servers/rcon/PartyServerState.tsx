// A server party's state in a row of the party lists, from the browser's
// probe, with latency bars, flavour and version: the parties area shows it
// from its slot.
import { useTranslation } from 'react-i18next';
import { latencyBars, type Party } from '../../parties';
import { SERVER_STATE_TEXT, serverState, shownVersion, useServerProbe } from './probe';

export function PartyServerState({ party }: { party: Party }) {
  const server = party.partyType === 'dedicated' || party.partyType === 'dedicated_local';
  const probe = useServerProbe(party.id, server && party.rconConfigId !== null);
  const { t } = useTranslation();
  const state = serverState(party, probe);
  if (state === null) return <span className="qzn-party-server">—</span>;
  const bars = probe ? latencyBars(probe.online ? probe.pingMs : null) : null;
  const version = shownVersion(probe?.version);
  const detail = [probe?.flavour, version].filter(Boolean).join(' ');
  return (
    <span className="qzn-party-server" data-testid="party-server-state" data-state={state}>
      {t(`srvRcon.state.${state}`, SERVER_STATE_TEXT[state])}
      {bars !== null && (
        <span className="qzn-party-bars" role="img" aria-label={bars === 0 ? t('parties.row.unreachable', 'injoignable') : `${probe?.pingMs} ms`} title={bars === 0 ? t('parties.row.unreachable', 'injoignable') : `${probe?.pingMs} ms`}>
          {[1, 2, 3, 4].map((b) => <i key={b} className={b <= bars ? 'is-on' : undefined} />)}
        </span>
      )}
      {bars === 0 && <small>{t('parties.row.unreachable', 'injoignable')}</small>}
      {detail && <small className="qzn-party-flavour">{detail}</small>}
    </span>
  );
}
