// "Carte": the server's web map (Dynmap or BlueMap) in a sandboxed frame,
// with a host override, refresh and open-in-browser.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { framework } from '../../shell/bridge';
import { EmptyState } from '../../shell/kit';
import type { ServerCtx } from '../tools/types';
import { hasMap, hostOfAddress, MAP_KIND_LABEL, mapUrl } from './logic';
import type { MapDetectionState } from './useMapDetection';
import './map.css';

export function MapSection({ ctx, map }: { ctx: ServerCtx; map: MapDetectionState }) {
  const { t } = useTranslation();
  const [override, setOverride] = useState('');
  const [reload, setReload] = useState(0);
  const d = map.detection;
  const remoteHost = ctx.party.partyType === 'dedicated' ? ctx.sftpConfig?.host || hostOfAddress(ctx.party.connectionInfo) : '';
  const url = useMemo(() => (hasMap(d) ? mapUrl(override, remoteHost, d) : null), [d, override, remoteHost]);

  if (!hasMap(d)) {
    return (
      <section className="qzn-srv-panel" data-testid="map-section">
        <EmptyState title={t('srvMap.none', 'Aucune carte détectée')} description={map.error ?? t('srvMap.noneHint', 'Installe Dynmap ou BlueMap (mod ou plugin) sur ton serveur Minecraft pour voir sa carte ici.')}
          action={<button type="button" className="qzn-srv-link" onClick={map.redetect}>{t('srvMap.redetect', 'Re-détecter')}</button>} />
      </section>
    );
  }
  return (
    <section className="qzn-srv-panel qzn-map" data-testid="map-section">
      <header className="qzn-srv-row">
        <h5>{t('srvMap.title', 'Carte · {{kind}}', { kind: MAP_KIND_LABEL[d.kind] })}</h5>
        <label className="qzn-map-host">
          {t('srvMap.host', 'Hôte')}{' '}
          <input value={override} placeholder={remoteHost || d.host} onChange={(e) => setOverride(e.target.value)} data-testid="map-host" />
        </label>
        <button type="button" className="qzn-srv-link" onClick={() => setReload((n) => n + 1)} disabled={!url}>{t('srvMap.refresh', 'Rafraîchir')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => url && void framework.openUrl(url).catch(() => window.open(url, '_blank', 'noopener'))} disabled={!url}>
          {t('srvMap.open', 'Ouvrir dans le navigateur')}
        </button>
      </header>
      {url ? (
        <iframe key={`${url}#${reload}`} className="qzn-map-frame" title={t('srvMap.frame', 'Carte du serveur')} src={url} sandbox="allow-scripts allow-same-origin allow-popups allow-forms" data-testid="map-frame" />
      ) : (
        <p className="qzn-fs-error" data-testid="map-host-error">{t('srvMap.badHost', 'Hôte invalide : lettres, chiffres, point, tiret, souligné ou IPv6 entre crochets.')}</p>
      )}
    </section>
  );
}
