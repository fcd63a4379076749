// The banner above a local server's tools: with a WireGuard tunnel up, the
// address the party's members connect to (copyable); without one, where to
// bring it up.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, RefreshCw } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import type { Party } from '../../parties';
import { useInstallState } from '../installed/record';
import { vpnApi, type WgLocalStatus } from './api';
import { copyWithToast } from './clipboard';
import { bannerAddress, tunnelIpOf } from './logic';
import './vpn.css';

type Reading = { wg: WgLocalStatus; error: null } | { wg: null; error: string };

export function LocalServerBanner({ party, isHost }: { party: Party; isHost: boolean }) {
  const { t } = useTranslation();
  const install = useInstallState(party.id);
  const [reading, setReading] = useState<Reading | null>(null);
  const [checking, setChecking] = useState(false);
  const generation = useRef(0);
  const check = useCallback(async () => {
    const mine = ++generation.current;
    setChecking(true);
    const next: Reading = await vpnApi.wgLocalStatus().then((wg) => ({ wg, error: null }), (e) => ({ wg: null, error: errorText(e) }));
    // Only the latest check counts, and none once the banner is gone.
    if (mine !== generation.current) return;
    setReading(next);
    setChecking(false);
  }, []);
  useEffect(() => {
    void check();
    return () => {
      generation.current++;
    };
  }, [check]);

  const tunnelIp = reading?.wg ? tunnelIpOf(reading.wg.interfaces) : null;
  const address = bannerAddress({ tunnelIp, isHost, installVars: install.state?.vars, gameSlug: party.gameSlug, connectionInfo: party.connectionInfo });
  const copy = () => copyWithToast(address ?? '', t('squadVpn.banner.copied', 'Adresse copiée'));
  const nav = useNavigationStore((s) => s.actions);
  const recheck = (
    <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={13} />} loading={checking} onClick={() => void check()} data-testid="local-server-recheck">
      {t('squadVpn.banner.recheck', 'Re-vérifier')}
    </Button>
  );
  const openVpn = (
    <Button size="sm" variant="ghost" onClick={() => nav.setMainView('squadvpn')} data-testid="local-server-open-vpn">
      {t('squadVpn.banner.openVpn', 'Ouvrir Zader EDA')}
    </Button>
  );

  if (!reading) {
    return <div className="qzn-vpn-banner" data-testid="local-server-banner" data-state="checking">{t('squadVpn.banner.checking', 'Vérification WireGuard…')}</div>;
  }
  if (address !== null) {
    return (
      <div className="qzn-vpn-banner" data-testid="local-server-banner" data-state="active" data-active="true">
        <span>{t('squadVpn.banner.via', 'Les membres se connectent via :')}</span>
        <code data-testid="local-server-address">{address || '—'}</code>
        <div className="qzn-vpn-banner-actions">
          {address && (
            <Button size="sm" variant="secondary" leftIcon={<Copy size={13} />} onClick={() => void copy()} data-testid="local-server-copy">
              {t('squadVpn.banner.copy', 'Copier')}
            </Button>
          )}
          {openVpn}
          {recheck}
        </div>
      </div>
    );
  }
  const hint = reading.error !== null ? t('squadVpn.banner.detectFailed', 'Détection WireGuard échouée : {{error}}', { error: reading.error }) : reading.wg.hint;
  return (
    <div className="qzn-vpn-banner" data-testid="local-server-banner" data-state="inactive">
      <span>{t('squadVpn.banner.wireguard', 'WireGuard')} <b className="qzn-vpn-banner-off">{t('squadVpn.banner.inactive', 'inactif')}</b></span>
      <div className="qzn-vpn-banner-actions">
        <Button size="sm" variant="secondary" onClick={() => nav.openSettings('network')} data-testid="local-server-settings">
          {t('squadVpn.banner.settings', 'Réglages Réseau & VPN')}
        </Button>
        {openVpn}
        {recheck}
      </div>
      {hint && <small>{hint}</small>}
    </div>
  );
}
