// The server sections of a game, for the statistics screen and for group and
// scope pages: the game's dedicated and local server parties (of one group
// when given), each with the live panels of its server tools — the players
// panel, the statistics block, and the game's own statistics (the
// Counter-Strike 2 scoreboard, the Palworld save).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState, ReadFailure, Spinner } from '../../shell/kit';
import { useReadAgain } from '../../shell/usePolling';
import { partiesApi } from '../../parties/api';
import type { Party } from '../../parties';
import { rconReady, serverToolsApi } from '../../servers';
import type { PartyRconConfig } from '../../servers';
import { Slot } from '../../shell/slots';
import { serverParties, type ServerParty } from './gameStats';
import { fr } from './texts';
import './gameStats.css';

const T = fr.gameStats;

export interface ScopeSectionProps { slug: string; name: string; groupId?: string | null }

/** The game's server parties, and why they could not be read (the last read
 *  failed): those shown stay, and they are read again once calls answer. */
function useServerParties(slug: string, groupId: string | null): { list: ServerParty[] | null; failure: string | null } {
  const { data, failure } = useReadAgain(() => partiesApi.globalList().then((r) => serverParties(r, slug, groupId)), `${slug}|${groupId ?? ''}`);
  return { list: data, failure };
}

/** Why the servers could not be read, in place of them when none was read. */
function Failure({ failure, shown }: { failure: string; shown: boolean }) {
  const { t } = useTranslation();
  if (!shown) return <ReadFailure testId="scope-failure" reason={failure} />;
  return <p role="alert" data-testid="scope-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>;
}

type Panels = 'generic' | 'cs2' | 'palworld';

declare module '../../shell/slots' {
  interface SlotProps {
    /** A game server's live panels, under its card on the statistics
     *  screens; `rcon`, when given, is its console configuration already read. */
    serverLivePanels: { party: Party; panels: Panels; rcon?: PartyRconConfig | null };
  }
}

/** One server party with its live panels (from the servers area's slot), given its console configuration when the section already read it. */
function ServerCard({ sp, panels, rcon }: { sp: ServerParty; panels: Panels; rcon?: PartyRconConfig | null }) {
  const { t } = useTranslation();
  const { party } = sp;
  return (
    <li className="qzn-gamestats-server" data-party={party.id}>
      <header>
        <strong>{party.title}</strong> · {party.partyType === 'dedicated_local' ? t('gameStats.local', T.local) : t('gameStats.dedicated', T.dedicated)} · {t('gameStats.by', T.by)} {party.hostNickname || party.hostPseudo}
      </header>
      <Slot name="serverLivePanels" id="live" props={{ party, panels, rcon }} />
    </li>
  );
}

function Loading({ name }: { name: string }) {
  const { t } = useTranslation();
  return <p><Spinner size={14} /> {t('gameStats.connecting', { game: name, defaultValue: T.connecting })}</p>;
}

function NoServer({ name }: { name: string }) {
  const { t } = useTranslation();
  return <EmptyState title={t('gameStats.noServer', { game: name, defaultValue: T.noServer })} description={t('gameStats.noServerHint', { game: name, defaultValue: T.noServerHint })} />;
}

function PartiesSection({ slug, name, groupId = null, panels }: ScopeSectionProps & { panels: Panels }) {
  const { list, failure } = useServerParties(slug, groupId);
  if (!list && failure !== null) return <Failure failure={failure} shown={false} />;
  if (!list) return <Loading name={name} />;
  const said = failure !== null && <Failure failure={failure} shown />;
  if (list.length === 0) return said || <NoServer name={name} />;
  return <>{said}<ul className="qzn-gamestats-servers" data-testid={`scope-${panels}`}>{list.map((sp) => <ServerCard key={sp.party.id} sp={sp} panels={panels} />)}</ul></>;
}

export const ScopeCs2Section = (props: ScopeSectionProps) => <PartiesSection {...props} panels="cs2" />;
export const ScopePalworldSection = (props: ScopeSectionProps) => <PartiesSection {...props} panels="palworld" />;

/** Any other game: the servers whose console is configured with a password. */
export function ScopeGameServersSection({ slug, name, groupId = null }: ScopeSectionProps) {
  const { t } = useTranslation();
  const { list, failure } = useServerParties(slug, groupId);
  const [withConsole, setWithConsole] = useState<{ sp: ServerParty; rcon: PartyRconConfig }[] | null>(null);
  useEffect(() => {
    if (!list) return undefined;
    let live = true;
    setWithConsole(null);
    Promise.all(list.map((sp) => serverToolsApi.rconConfigGet(sp.party.id).then((rcon) => ({ sp, rcon }), () => ({ sp, rcon: null }))))
      .then((all) => live && setWithConsole(all.filter((x): x is { sp: ServerParty; rcon: PartyRconConfig } => rconReady(x.rcon))));
    return () => {
      live = false;
    };
  }, [list]);
  if (!list && failure !== null) return <Failure failure={failure} shown={false} />;
  if (!list || (list.length > 0 && !withConsole)) return <Loading name={name} />;
  const said = failure !== null && <Failure failure={failure} shown />;
  if (list.length === 0) return said || <NoServer name={name} />;
  if (!withConsole || withConsole.length === 0) {
    return <>{said}<p data-testid="scope-no-rcon">{t('gameStats.noRcon', { count: list.length, game: name, defaultValue: T.noRcon })}</p></>;
  }
  return <>{said}<ul className="qzn-gamestats-servers" data-testid="scope-generic">{withConsole.map(({ sp, rcon }) => <ServerCard key={sp.party.id} sp={sp} panels="generic" rcon={rcon} />)}</ul></>;
}
