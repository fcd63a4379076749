// "Zader EDA": the user's WireGuard identity, the peer presets of the squads
// and the tunnel. The key pair and the tunnel live in the back end; this
// view shows the public key only.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowDownToLine, ArrowUpFromLine, Copy, KeyRound, Plug, RefreshCw, ShieldCheck, Trash2, Unplug } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { DesktopOnlyFallback, PageHeader } from '../../shell/layout/ScreenFrame';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { copyWithToast } from './clipboard';
import { formatBytes, MAX_PRESETS, type VpnPreset } from './logic';
import { PresetForm } from './PresetForm';
import { useVpnStore } from './store';
import './vpn.css';

/** Traffic is read this often while the tunnel is up. */
export const STATS_EVERY_MS = 5000;

export function SquadVPN() {
  const { t } = useTranslation();
  return (
    <DesktopOnlyFallback feature={t('squadVpn.title', 'Zader EDA')} reason={t('squadVpn.desktopOnly', 'Le tunnel WireGuard tourne sur ton PC : ouvre Qu3nzo sur desktop.')}>
      <SquadVpnView />
    </DesktopOnlyFallback>
  );
}

function SquadVpnView() {
  const { t } = useTranslation();
  const status = useVpnStore((s) => s.status);
  const actions = useVpnStore((s) => s.actions);
  const connected = status === 'connected';
  useEffect(() => {
    actions.getPublicKey().catch(() => undefined);
    void actions.refreshStatus();
  }, [actions]);
  usePolling(actions.refreshStats, STATS_EVERY_MS, connected);
  return (
    <section className="qzn-vpn" data-testid="squad-vpn" data-status={status}>
      <PageHeader
        icon={<ShieldCheck size={22} />}
        title={t('squadVpn.title', 'Zader EDA')}
        subtitle={t('squadVpn.subtitle', 'Tunnel WireGuard chiffré · par squad · zéro relais Qu3nzo')}
        right={<TunnelSwitch />}
      />
      <LastError />
      <div className="qzn-vpn-grid">
        <Identity />
        <div className="qzn-vpn-side">
          {connected && <TunnelStats />}
          <AutoConnect />
        </div>
        <Peers />
      </div>
      <p className="qzn-vpn-footer">{t('squadVpn.footer', 'WireGuard doit être installé sur ce PC (wireguard-tools). Au premier démarrage du tunnel, des droits administrateur peuvent être demandés : sous Linux, wg-quick passe par pkexec quand Qu3nzo ne tourne pas en root.')}</p>
    </section>
  );
}

function TunnelSwitch() {
  const { t } = useTranslation();
  const { status, publicKey, presets, activePresetId, actions } = useVpnStore();
  const active = presets.find((p) => p.id === activePresetId) ?? null;
  const connected = status === 'connected';
  const ready = !!publicKey && !!active;
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      if (connected) {
        await actions.disconnect();
        showToast({ variant: 'success', title: t('squadVpn.disconnected', 'VPN déconnecté') });
      } else {
        await actions.connect();
        showToast({ variant: 'success', title: t('squadVpn.connected', 'VPN connecté'), description: t('squadVpn.tunnelOf', 'Tunnel : {{label}}', { label: active?.label ?? '' }) });
      }
    } catch (e) {
      showToast({ variant: 'danger', title: t('squadVpn.tunnelFailed', 'Échec tunnel VPN'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-vpn-switch">
      <span className="qzn-vpn-status" data-status={status} data-testid="vpn-status">
        <i aria-hidden="true" />
        {t(`squadVpn.status.${status}`)}
      </span>
      <Button
        variant={connected ? 'secondary' : 'primary'}
        size="sm"
        leftIcon={connected ? <Unplug size={14} /> : <Plug size={14} />}
        loading={busy || status === 'connecting'}
        disabled={busy || status === 'connecting' || (!connected && !ready)}
        title={!connected && !ready ? t('squadVpn.notReady', 'Génère ta clé WireGuard et choisis un preset peer pour te connecter.') : undefined}
        onClick={() => void run()}
        data-testid="vpn-toggle"
      >
        {connected ? t('squadVpn.disconnect', 'Déconnecter') : t('squadVpn.connect', 'Connecter')}
      </Button>
    </div>
  );
}

function Identity() {
  const { t } = useTranslation();
  const publicKey = useVpnStore((s) => s.publicKey);
  const actions = useVpnStore((s) => s.actions);
  const [busy, setBusy] = useState(false);
  const generate = async () => {
    setBusy(true);
    try {
      await actions.generateKeypair();
      showToast({ variant: 'success', title: t('squadVpn.generated', 'Clé WireGuard générée') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('squadVpn.generateFailed', 'Génération impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const copy = () => copyWithToast(publicKey ?? '', t('squadVpn.keyCopied', 'Clé publique copiée'));
  return (
    <article className="qzn-vpn-card" data-testid="vpn-identity">
      <h3><KeyRound size={16} /> {t('squadVpn.identity', 'Identité WireGuard')}</h3>
      <p className="qzn-vpn-muted">{t('squadVpn.identityHint', 'La clé privée reste dans le trousseau de ce PC. Donne ta clé publique à l’admin de ta squad pour qu’il t’ajoute au serveur.')}</p>
      {publicKey ? (
        <>
          <small className="qzn-vpn-label">{t('squadVpn.publicKey', 'Clé publique')}</small>
          <code className="qzn-vpn-key" data-testid="vpn-public-key">{publicKey}</code>
          <div className="qzn-vpn-actions">
            <Button size="sm" variant="secondary" leftIcon={<Copy size={14} />} onClick={() => void copy()} data-testid="vpn-copy-key">{t('squadVpn.copy', 'Copier')}</Button>
            <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} loading={busy} disabled={busy} onClick={() => void generate()} data-testid="vpn-renew-key">
              {t('squadVpn.renew', 'Renouveler la clé (révoque l’ancienne)')}
            </Button>
          </div>
        </>
      ) : (
        <Button className="qzn-vpn-generate" leftIcon={<KeyRound size={14} />} loading={busy} disabled={busy} onClick={() => void generate()} data-testid="vpn-generate-key">
          {t('squadVpn.generate', 'Générer la clé WireGuard')}
        </Button>
      )}
    </article>
  );
}

function TunnelStats() {
  const { t } = useTranslation();
  const { ip, rxBytes, txBytes } = useVpnStore();
  return (
    <article className="qzn-vpn-card qzn-vpn-tunnel" data-testid="vpn-tunnel">
      <h3><ShieldCheck size={16} /> {t('squadVpn.tunnel', 'Tunnel actif')}</h3>
      <dl>
        <div>
          <dt>{t('squadVpn.tunnelIp', 'IP tunnel')}</dt>
          <dd><code data-testid="vpn-tunnel-ip">{ip ?? '—'}</code></dd>
        </div>
        <div>
          <dt><ArrowDownToLine size={13} /> {t('squadVpn.received', 'Reçus')}</dt>
          <dd data-testid="vpn-rx" data-bytes={rxBytes}>{formatBytes(rxBytes)}</dd>
        </div>
        <div>
          <dt><ArrowUpFromLine size={13} /> {t('squadVpn.sent', 'Envoyés')}</dt>
          <dd data-testid="vpn-tx" data-bytes={txBytes}>{formatBytes(txBytes)}</dd>
        </div>
      </dl>
    </article>
  );
}

function Peers() {
  const { t } = useTranslation();
  const presets = useVpnStore((s) => s.presets);
  return (
    <article className="qzn-vpn-card qzn-vpn-peers" data-testid="vpn-peers">
      <h3>
        {t('squadVpn.peers', 'Peers Squad')}
        <span className="qzn-vpn-count" data-testid="vpn-preset-count">{`${presets.length}/${MAX_PRESETS}`}</span>
      </h3>
      <p className="qzn-vpn-muted">{t('squadVpn.peersHint', 'Les presets que l’admin de ta squad t’a donnés. Le preset actif sert à la connexion.')}</p>
      {presets.length === 0
        ? <p className="qzn-vpn-empty">{t('squadVpn.noPresets', 'Aucun preset peer pour l’instant.')}</p>
        : <ul className="qzn-vpn-presets">{[...presets].reverse().map((p) => <PresetCard key={p.id} preset={p} />)}</ul>}
      <PresetForm />
    </article>
  );
}

function PresetCard({ preset }: { preset: VpnPreset }) {
  const { t } = useTranslation();
  const { status, activePresetId, actions } = useVpnStore();
  const active = preset.id === activePresetId;
  const remove = () => {
    if (active && status === 'connected') {
      showToast({ variant: 'warning', title: t('squadVpn.disconnectFirst', 'Déconnecte d’abord le VPN') });
      return;
    }
    actions.removePreset(preset.id);
    showToast({ title: t('squadVpn.removed', 'Preset peer supprimé'), durationMs: 2000 });
  };
  return (
    <li className="qzn-vpn-preset" data-testid="vpn-preset" data-preset-id={preset.id} data-active={active}>
      <label>
        <input type="radio" name="vpn-active-preset" checked={active} onChange={() => actions.setActivePresetId(preset.id)} aria-label={`${t('squadVpn.use', 'Utiliser')} ${preset.label}`} />
        <span className="qzn-vpn-preset-main">
          <b>{preset.label}</b>
          <small>{preset.endpoint} · {preset.clientIp} · {preset.allowedIps}</small>
          <span className="qzn-vpn-chips">
            {active && <span className="qzn-vpn-chip" data-tone="accent">{t('squadVpn.active', 'Actif')}</span>}
            {preset.dns && <span className="qzn-vpn-chip" data-testid="vpn-preset-dns">{t('squadVpn.dnsChip', 'DNS {{dns}}', { dns: preset.dns })}</span>}
            {preset.keepalive !== null && <span className="qzn-vpn-chip" data-testid="vpn-preset-keepalive">{t('squadVpn.keepaliveChip', 'keepalive {{seconds}} s', { seconds: preset.keepalive })}</span>}
          </span>
        </span>
      </label>
      <button type="button" className="qzn-vpn-icon" aria-label={`${t('squadVpn.remove', 'Supprimer')} ${preset.label}`} title={t('squadVpn.remove', 'Supprimer')} onClick={remove} data-action="remove">
        <Trash2 size={15} />
      </button>
    </li>
  );
}

function AutoConnect() {
  const { t } = useTranslation();
  const on = useVpnStore((s) => s.autoConnectOnVoice);
  const toggle = useVpnStore((s) => s.actions.toggleAutoConnect);
  return (
    <article className="qzn-vpn-card qzn-vpn-auto">
      <label className="qzn-vpn-toggle">
        <input type="checkbox" role="switch" checked={on} onChange={toggle} data-testid="vpn-auto-connect" />
        <span>
          {t('squadVpn.autoConnect', 'Connecter le VPN au démarrage d’une session voice squad')}
          <small>{t('squadVpn.autoConnectHint', 'En rejoignant le vocal d’une partie, le tunnel du preset actif démarre s’il ne tourne pas.')}</small>
        </span>
      </label>
    </article>
  );
}

function LastError() {
  const { t } = useTranslation();
  const error = useVpnStore((s) => s.error);
  const setError = useVpnStore((s) => s.actions.setError);
  if (!error) return null;
  return (
    <div className="qzn-vpn-error" role="alert" data-testid="vpn-error">
      <div>
        <b>{t('squadVpn.lastError', 'Dernière erreur')}</b>
        <p>{error}</p>
      </div>
      <Button size="sm" variant="ghost" onClick={() => setError(null)} data-testid="vpn-clear-error">{t('squadVpn.clearError', 'Effacer')}</Button>
    </div>
  );
}
