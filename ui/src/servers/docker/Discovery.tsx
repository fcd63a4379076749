// "Docker · Server Discovery": the servers this machine announces and those
// of friends seen through the private network, with their address and a
// link that opens the game on them.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { framework } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { dockerApi, type DiscoveredServer } from './api';
import { joinLink, serverAddress } from './logic';
import { DockerNav } from './parts';
import { errorText } from './stores';

async function copy(text: string) {
  try {
    await navigator.clipboard.writeText(text);
    showToast({ title: tr('srvDocker.addressCopied', 'Adresse copiée'), description: text, variant: 'success' });
  } catch (e) {
    showToast({ title: tr('srvDocker.copyFailed', 'Copie impossible'), description: errorText(e), variant: 'danger', userError: true });
  }
}

async function join(s: DiscoveredServer) {
  const link = joinLink(s);
  if (!link) return;
  showToast({ title: tr('srvDocker.launching', 'Lancement…'), description: s.gameLabel });
  try {
    await framework.openUrl(link);
  } catch (e) {
    showToast({ title: tr('srvDocker.joinFailed', 'Échec deeplink'), description: errorText(e), variant: 'danger', userError: true });
  }
}

function ServerRow({ s, badge }: { s: DiscoveredServer; badge: 'LOCAL' | 'VPN' }) {
  const { t } = useTranslation();
  return (
    <li className="qzn-dk-row" data-testid="docker-discovered" data-name={s.name}>
      <span className="qzn-dk-badge">{badge === 'LOCAL' ? t('srvDocker.badgeLocal', 'LOCAL') : badge}</span>
      <div className="qzn-dk-main">
        <strong>{s.name}</strong>
        <small>{s.gameLabel} · {s.image}{badge === 'VPN' ? ` · ${s.ownerPseudo}` : ''}</small>
        <code data-testid="docker-discovered-address">{serverAddress(s)}/{s.proto}</code>
      </div>
      <div className="qzn-dk-actions">
        <Button size="sm" variant="ghost" onClick={() => void copy(serverAddress(s))}>{t('srvDocker.copy', 'Copier')}</Button>
        {joinLink(s) && <Button size="sm" onClick={() => void join(s)}>{t('srvDocker.join', 'Rejoindre')}</Button>}
      </div>
    </li>
  );
}

export function DockerDiscovery() {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const [mine, setMine] = useState<DiscoveredServer[]>([]);
  const [friends, setFriends] = useState<DiscoveredServer[]>([]);
  const [vpn, setVpn] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const refresh = useCallback(async () => {
    setLoading(true);
    const [a, d, v] = await Promise.allSettled([dockerApi.announce(user?.id ?? 'anonymous', user?.displayName || t('srvDocker.anonymous', 'Anonyme')), dockerApi.discover(), dockerApi.vpnConnected()]);
    setMine(a.status === 'fulfilled' ? a.value : []);
    setFriends(d.status === 'fulfilled' ? d.value : []);
    setVpn(v.status === 'fulfilled' && v.value);
    const failed = [a, d].find((r) => r.status === 'rejected') as PromiseRejectedResult | undefined;
    setError(failed ? errorText(failed.reason) : null);
    setLoading(false);
  }, [user?.id, user?.displayName, t]);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  return (
    <section className="qzn-dk" data-testid="docker-discovery">
      <header className="qzn-dk-head">
        <h2>{t('srvDocker.discoveryTitle', 'Docker · Server Discovery')}</h2>
        <span className="qzn-dk-badge" data-ok={vpn}>{vpn ? t('srvDocker.vpnOn', 'VPN connecté') : t('srvDocker.vpnOff', 'VPN déconnecté')}</span>
        <Button size="sm" variant="ghost" loading={loading} onClick={() => void refresh()} data-testid="docker-discovery-refresh">{t('srvDocker.refresh', 'Rafraîchir')}</Button>
        <DockerNav current="dockerdiscovery" />
      </header>
      {!vpn && (
        <p className="qzn-dk-warn">
          {t('srvDocker.vpnNeeded', "Le VPN Squad n'est pas connecté. Les serveurs des amis ne sont visibles que via le mesh.")}{' '}
          <button type="button" className="qzn-dk-link" onClick={() => useNavigationStore.getState().actions.setMainView('squadvpn')}>{t('srvDocker.openVpn', 'Ouvrir le VPN')}</button>
        </p>
      )}
      {error && <p className="qzn-dk-error" role="alert">{error}</p>}
      <h3>{t('srvDocker.announced', 'Mes serveurs annoncés')}</h3>
      {mine.length === 0
        ? <EmptyState title={t('srvDocker.noAnnounced', 'Aucun serveur annoncé')} description={t('srvDocker.noAnnouncedHint', 'Un container en marche qui publie un port apparaît ici.')} />
        : <ul className="qzn-dk-list" data-testid="docker-announced">{mine.map((s) => <ServerRow key={s.containerId} s={s} badge="LOCAL" />)}</ul>}
      <h3>{t('srvDocker.friendsServers', 'Serveurs des amis · mesh')}</h3>
      {friends.length === 0
        ? <EmptyState title={t('srvDocker.noFriendServer', "Aucun serveur d'ami")} description={t('srvDocker.noFriendServerHint', "Aucun serveur n'est visible sur le réseau privé.")} />
        : <ul className="qzn-dk-list" data-testid="docker-friends">{friends.map((s) => <ServerRow key={`${s.host}-${s.containerId}`} s={s} badge="VPN" />)}</ul>}
    </section>
  );
}
