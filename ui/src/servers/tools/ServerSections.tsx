// The server tools of a dedicated channel: a header with the channel's name
// and the party's kind of server, the tabs of the sections the viewer may
// see, and the open section. The console configuration read by the RCON
// section and the file-access configuration are kept here and handed to
// every section through `ServerCtx`.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '../../shell/stores/auth';
import { isHost as isPartyHost, isPartyAdmin, type Party } from '../../parties';
import type { PartyChannel } from '../../parties';
import { useFileAccess } from '../files/access';
import { ConfigSection } from '../files/ConfigSection';
import { FolderSection } from '../files/FolderSection';
import { FtpSection } from '../files/FtpSection';
import { InstallPanel } from '../install/InstallPanel';
import { LiveMatchSection } from '../live/LiveMatchSection';
import { hasMap } from '../map/logic';
import { MapSection } from '../map/MapSection';
import { useMapDetection } from '../map/useMapDetection';
import { ModsSection } from '../mods/ModsSection';
import { PlayersSection } from '../players/PlayersSection';
import { guessGame } from '../rcon/games';
import { RconSection } from '../rcon/RconSection';
import { StatsSection } from '../stats/StatsSection';
import { LocalServerBanner } from '../vpn/LocalServerBanner';
import { serverToolsApi } from './api';
import { SECTION_LABEL, settleSection, visibleSections, type SectionId } from './sections';
import type { PartyRconConfig, PartySftpConfig, ServerCtx } from './types';
import './tools.css';

export function ServerSections({ party, channel, mask }: { party: Party; channel: PartyChannel; mask: number }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const isAdmin = isPartyAdmin(party, me);
  const isHost = isPartyHost(party, me);
  const [rconConfig, setRconConfig] = useState<PartyRconConfig | null>(null);
  const [sftpConfig, setSftpConfig] = useState<PartySftpConfig | null>(null);
  const [selected, setSelected] = useState<SectionId | null>(null);

  // The file-access configuration of a public server is read on open; a
  // refusal (no right) leaves it unknown.
  useEffect(() => {
    if (party.partyType !== 'dedicated' || !token) return;
    let live = true;
    serverToolsApi.sftpConfigGet(party.id).then((c) => { if (live) setSftpConfig(c); }, () => {});
    return () => { live = false; };
  }, [party.id, party.partyType, token]);

  const access = useFileAccess({ party, sftpConfig, isHost, isAdmin });
  const game = rconConfig?.game || guessGame(party.gameSlug);
  // The web map is looked for on the host's machine, where a local server runs.
  const map = useMapDetection(isHost && !!token);
  const mapDetected = hasMap(map.detection);
  const visible = useMemo(
    () => visibleSections({ partyType: party.partyType, isAdmin, isHost, gameSlug: party.gameSlug, game, mapDetected }),
    [party.partyType, party.gameSlug, isAdmin, isHost, game, mapDetected],
  );
  const current = settleSection(selected, visible);

  const ctx: ServerCtx = { party, channel, mask, token, isAdmin, isHost, rconConfig, setRconConfig, sftpConfig, setSftpConfig, access, openSection: setSelected };

  return (
    <div className="qzn-srv" data-testid="server-sections">
      <header className="qzn-srv-head">
        <b>{channel.name}</b>
        <small className="qzn-srv-kind">{party.partyType === 'dedicated_local' ? t('srvTools.kindLocal', 'Local (VPN)') : t('srvTools.kindDedicated', 'Dédié')}</small>
        <div role="tablist" aria-label={t('srvTools.tabsLabel', 'Sections du serveur')} className="qzn-pch-tabs qzn-srv-tabs">
          {visible.map((s) => (
            <button key={s} type="button" role="tab" aria-selected={current === s} data-section={s} onClick={() => setSelected(s)}>
              {t(`srvTools.sections.${s}`, SECTION_LABEL[s])}
            </button>
          ))}
        </div>
      </header>
      {party.partyType === 'dedicated_local' && <LocalServerBanner party={party} isHost={isHost} />}
      <div className="qzn-srv-body" data-section-open={current ?? ''}>
        {current === 'rcon' && <RconSection ctx={ctx} />}
        {current === 'config' && <ConfigSection ctx={ctx} />}
        {current === 'stats' && <StatsSection ctx={ctx} />}
        {current === 'players' && <PlayersSection ctx={ctx} />}
        {current === 'live' && <LiveMatchSection ctx={ctx} />}
        {current === 'mods' && <ModsSection ctx={ctx} />}
        {current === 'map' && <MapSection ctx={ctx} map={map} />}
        {current === 'ftp' && <FtpSection ctx={ctx} />}
        {current === 'folder' && <FolderSection ctx={ctx} />}
        {current === 'install' && <InstallPanel ctx={ctx} />}
      </div>
    </div>
  );
}
