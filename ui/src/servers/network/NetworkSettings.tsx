// The "Réseau & VPN" settings section: the WireGuard tunnels of this machine,
// the system WireGuard program with the maker's servers, the local address
// (hidden until asked) and the TURN relay that runs inside the client.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { tierAtLeast, useTier } from '../../accounts';
import { errorText, framework } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useTurnRelayStore } from '../../shell/voice/turnRelay';
import { networkApi, type LocalIp, type VpnServer, type WgLocalStatus, type WireGuardInstall } from './api';
import { isPlaceholderKey, maskedEndpoint, openWireGuard, peerBlock, wireGuardAddress } from './logic';
import { useNetworkPrefsStore } from './prefs';
import { useTurnRelayStatusStore } from './relay';
import './network.css';

const danger = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

/** True while the component is shown: answers that come later are dropped. */
function useAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

/** A value read from the back end on demand: `reload` reads it again, and a
 *  failed read goes to `failed` (which may answer what to show instead). */
function useReader<T>(read: () => Promise<T>, failed: (e: unknown) => T | undefined) {
  const alive = useAlive();
  const [value, setValue] = useState<T | null>(null);
  const [loading, setLoading] = useState(false);
  const reload = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await read();
      if (alive.current) setValue(answer);
    } catch (e) {
      const instead = failed(e);
      if (alive.current && instead !== undefined) setValue(instead);
    } finally {
      if (alive.current) setLoading(false);
    }
    // The reader and its failure handler are fixed for the component's life.
  }, [alive]);
  return { value, setValue, loading, reload };
}

function Badge({ ok, children, testId }: { ok: boolean; children: string; testId?: string }) {
  return <span className="qzn-net-badge" data-ok={ok} data-testid={testId}>{children}</span>;
}

function LocalWireGuard({ status, checking, recheck }: { status: WgLocalStatus | null; checking: boolean; recheck: () => void }) {
  const { t } = useTranslation();
  const [opening, setOpening] = useState(false);
  const open = async () => {
    setOpening(true);
    try {
      const opened = await openWireGuard(await framework.osPlatform());
      if ('app' in opened) showToast({ variant: 'success', title: t('networkSettings.wgOpened'), description: opened.app });
      else showToast({ variant: 'default', title: t('networkSettings.installPageOpened'), description: opened.installPage });
    } catch (e) {
      danger(t('networkSettings.failed'), e);
    } finally {
      setOpening(false);
    }
  };
  const installed = status?.installed ?? false;
  const active = status?.active ?? false;
  const interfaces = status?.interfaces ?? [];
  return (
    <section className="qzn-settings-card" data-testid="network-wg-local" data-installed={installed} data-active={active}>
      <h3>{t('networkSettings.wgTitle')}</h3>
      <p className="qzn-net-muted">{t('networkSettings.wgHint')}</p>
      <div className="qzn-net-badges">
        <Badge ok={installed} testId="network-wg-installed">{installed ? t('networkSettings.wgInstalled') : t('networkSettings.wgMissing')}</Badge>
        <Badge ok={active} testId="network-wg-active">{active ? t('networkSettings.wgActive') : t('networkSettings.wgInactive')}</Badge>
        <Badge ok={interfaces.length > 0} testId="network-wg-count">{t('networkSettings.wgInterfaces', { count: interfaces.length })}</Badge>
      </div>
      {interfaces.length === 0 ? (
        <p className="qzn-net-muted">{t('networkSettings.wgNone')}</p>
      ) : (
        <ul className="qzn-net-list">
          {interfaces.map((i) => (
            <li key={i.interface} className="qzn-net-row" data-testid="network-wg-interface" data-interface={i.interface} data-ip={i.ip}>
              <span className="qzn-net-dot" data-on={i.ip !== ''} />
              <strong>{i.interface}</strong>
              {i.ip ? <code>{i.ip}</code> : <span className="qzn-net-warn">{t('networkSettings.wgNoIp')}</span>}
            </li>
          ))}
        </ul>
      )}
      {status?.hint && <p className="qzn-net-muted" data-testid="network-wg-hint">{status.hint}</p>}
      <div className="qzn-net-actions">
        <Button size="sm" loading={opening} onClick={() => void open()} data-testid="network-wg-open">{t('networkSettings.wgOpen')}</Button>
        <Button size="sm" variant="secondary" loading={checking} onClick={recheck} data-testid="network-wg-recheck">{t('networkSettings.wgRecheck')}</Button>
      </div>
      {status && (!installed || !active) && (
        <div className="qzn-net-steps" data-testid="network-wg-steps">
          <h4>{t('networkSettings.wgStepsTitle')}</h4>
          <ol>
            <li>{t('networkSettings.wgStep1')}</li>
            <li>{t('networkSettings.wgStep2')}</li>
            <li>{t('networkSettings.wgStep3')}</li>
            <li>{t('networkSettings.wgStep4')}</li>
          </ol>
        </div>
      )}
    </section>
  );
}

function SystemWireGuard() {
  const { t } = useTranslation();
  const alive = useAlive();
  const [install, setInstall] = useState<WireGuardInstall | null>(null);
  const [servers, setServers] = useState<VpnServer[]>([]);
  const [opening, setOpening] = useState(false);
  useEffect(() => {
    void Promise.allSettled([networkApi.wireGuardInstalled(), networkApi.vpnServers()]).then(([i, s]) => {
      if (!alive.current) return;
      if (i.status === 'fulfilled') setInstall(i.value);
      if (s.status === 'fulfilled') setServers(s.value);
    });
  }, [alive]);
  const openInstallPage = async () => {
    setOpening(true);
    try {
      const url = await networkApi.wireGuardInstallPage();
      await framework.openUrl(url);
      showToast({ variant: 'success', title: t('networkSettings.installPageOpened'), description: url });
    } catch (e) {
      danger(t('networkSettings.failed'), e);
    } finally {
      if (alive.current) setOpening(false);
    }
  };
  const copyConfig = async (server: VpnServer) => {
    if (isPlaceholderKey(server.publicKey)) {
      showToast({ variant: 'warning', title: t('networkSettings.placeholderKey'), userError: true });
      return;
    }
    try {
      await navigator.clipboard.writeText(peerBlock(server));
      showToast({ variant: 'success', title: t('networkSettings.configCopied'), description: t('networkSettings.configCopiedDesc', { label: server.label }) });
    } catch (e) {
      danger(t('networkSettings.copyFailed'), e);
    }
  };
  return (
    <section className="qzn-settings-card" data-testid="network-vpn" data-installed={install?.installed ?? false}>
      <h3>{t('networkSettings.vpnTitle')}</h3>
      <div className="qzn-net-badges">
        {install && (
          <Badge ok={install.installed} testId="network-vpn-installed">
            {install.installed ? t('networkSettings.vpnDetected', { version: install.version ?? install.binaryPath ?? '' }).trim() : t('networkSettings.vpnMissing')}
          </Badge>
        )}
        {install && !install.installed && (
          <Button size="sm" loading={opening} onClick={() => void openInstallPage()} data-testid="network-vpn-install">{t('networkSettings.vpnInstall')}</Button>
        )}
      </div>
      {servers.length === 0 ? (
        <p className="qzn-net-muted">{t('networkSettings.vpnNoServers')}</p>
      ) : (
        <>
          <p className="qzn-net-muted">{t('networkSettings.vpnServersHint')}</p>
          <ul className="qzn-net-list">
            {servers.map((s) => (
              <li key={s.id} className="qzn-net-row" data-testid="network-vpn-server" data-id={s.id}>
                <div className="qzn-net-main">
                  <strong>{s.label}</strong>
                  <small>{s.region}</small>
                </div>
                <code title={s.label}>{maskedEndpoint(s.endpoint)}</code>
                {s.latencyHintMs !== null && <span className="qzn-net-muted">{t('networkSettings.vpnLatency', { ms: s.latencyHintMs })}</span>}
                {isPlaceholderKey(s.publicKey) && <span className="qzn-net-badge" data-ok={false}>{t('networkSettings.vpnPreview')}</span>}
                <Button size="sm" variant="secondary" onClick={() => void copyConfig(s)} data-testid="network-vpn-config">{t('networkSettings.vpnConfig')}</Button>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function LocalAddress() {
  const { t } = useTranslation();
  const shown = useNetworkPrefsStore((s) => s.showLocalIp);
  const setShown = useNetworkPrefsStore((s) => s.actions.setShowLocalIp);
  const { value: ip, setValue: setIp, loading, reload: refresh } = useReader<LocalIp>(networkApi.localIp, (e) => {
    danger(t('networkSettings.failed'), e);
    return { ipv4: null, ipv6: null };
  });
  useEffect(() => {
    if (shown) void refresh();
    else setIp(null);
  }, [shown, refresh, setIp]);
  const value = (v: string | null | undefined) => (v ? <code>{v}</code> : <span className="qzn-net-muted">{t('networkSettings.ipUnavailable')}</span>);
  return (
    <section className="qzn-settings-card" data-testid="network-local-ip" data-shown={shown}>
      <h3>{t('networkSettings.ipTitle')}</h3>
      <p className="qzn-net-muted">{t('networkSettings.ipHint')}</p>
      <label className="qzn-check">
        <input type="checkbox" role="switch" checked={shown} onChange={(e) => setShown(e.target.checked)} data-testid="network-local-ip-toggle" />
        {t('networkSettings.ipShow')}
      </label>
      {shown && (
        <div className="qzn-net-ips">
          <dl>
            <dt>{t('networkSettings.ipv4', 'IPv4')}</dt>
            <dd data-testid="network-ipv4">{ip ? value(ip.ipv4) : '…'}</dd>
            <dt>{t('networkSettings.ipv6', 'IPv6')}</dt>
            <dd data-testid="network-ipv6">{ip ? value(ip.ipv6) : '…'}</dd>
          </dl>
          <Button size="sm" variant="ghost" loading={loading} onClick={() => void refresh()} data-testid="network-local-ip-refresh">{t('networkSettings.ipRefresh')}</Button>
        </div>
      )}
    </section>
  );
}

/** A text setting typed freely and kept when the field is left or Enter is
 *  pressed; Escape puts the kept value back. */
function DraftField({ label, hint, value, onCommit, testId, error, inputMode, children }: {
  label: string; hint: string; value: string; onCommit: (v: string) => void; testId: string; error?: string | null; inputMode?: 'numeric'; children?: ReactNode;
}) {
  const [draft, setDraft] = useState(value);
  useEffect(() => setDraft(value), [value]);
  const commit = () => {
    if (draft === value) return;
    onCommit(draft);
    // A value the setting refused (or rewrote to what it was) shows as kept.
    setDraft(value);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') commit();
    if (e.key === 'Escape') {
      e.stopPropagation();
      setDraft(value);
    }
  };
  const id = `network-field-${testId}`;
  return (
    <div className="qzn-net-field">
      <label htmlFor={id}>{label}</label>
      <div className="qzn-net-inline">
        <input id={id} className="qzn-input qzn-input-sm" value={draft} inputMode={inputMode} spellCheck={false} onChange={(e) => setDraft(e.target.value)} onBlur={commit} onKeyDown={onKey} data-testid={testId} aria-invalid={!!error} />
        {children}
      </div>
      {error ? <p className="qzn-field-error" role="alert">{error}</p> : <small className="qzn-net-muted">{hint}</small>}
    </div>
  );
}

function RelayStatusLine() {
  const { t } = useTranslation();
  const enabled = useTurnRelayStore((s) => s.enabled);
  const { status, syncing } = useTurnRelayStatusStore();
  const state = syncing ? 'starting' : status.error ? 'error' : status.running ? 'running' : 'stopped';
  return (
    <p className="qzn-net-status" data-testid="network-turn-status" data-state={state} role="status">
      <span className="qzn-net-dot" data-on={state === 'running'} data-error={state === 'error'} />
      {state === 'starting' && (enabled ? t('networkSettings.turnStarting') : t('networkSettings.turnStopping'))}
      {state === 'error' && t('networkSettings.turnError', { error: status.error })}
      {state === 'running' && (
        <>
          {t('networkSettings.turnRunning')} <code data-testid="network-turn-bound">{status.bound_addr}</code>
          {status.realm && (
            <>
              {' · '}
              {t('networkSettings.turnRealm')} <code>{status.realm}</code>
            </>
          )}
        </>
      )}
      {state === 'stopped' && t('networkSettings.turnStopped')}
    </p>
  );
}

function TurnRelay({ vpnAddress }: { vpnAddress: string | null }) {
  const { t } = useTranslation();
  const relay = useTurnRelayStore();
  const tier = useTier();
  const [portError, setPortError] = useState<string | null>(null);
  const a = relay.actions;
  const commitPort = (text: string) => {
    const before = useTurnRelayStore.getState().port;
    const n = /^\s*\d+\s*$/.test(text) ? Number(text) : NaN;
    a.setPort(n);
    setPortError(useTurnRelayStore.getState().port === before && n !== before ? t('networkSettings.turnPortInvalid') : null);
  };
  const useVpn = () => {
    if (!vpnAddress) return;
    a.setHost(vpnAddress);
    a.setBindHost('0.0.0.0');
  };
  return (
    <section className="qzn-settings-card" data-testid="network-turn" data-enabled={relay.enabled}>
      <h3>{t('networkSettings.turnTitle')}</h3>
      <p className="qzn-net-muted">{t('networkSettings.turnHint')}</p>
      <label className="qzn-check">
        <input type="checkbox" role="switch" checked={relay.enabled} onChange={(e) => a.setEnabled(e.target.checked)} data-testid="network-turn-toggle" />
        {t('networkSettings.turnEnable')}
      </label>
      <RelayStatusLine />
      <div className="qzn-net-grid">
        <DraftField label={t('networkSettings.turnHost')} hint={t('networkSettings.turnHostHint')} value={relay.host} onCommit={a.setHost} testId="network-turn-host">
          <Button size="sm" variant="secondary" disabled={!vpnAddress} title={t('networkSettings.turnUseVpnTitle')} onClick={useVpn} data-testid="network-turn-use-vpn">
            {vpnAddress ? t('networkSettings.turnUseVpn') : t('networkSettings.turnVpnOff')}
          </Button>
        </DraftField>
        <DraftField label={t('networkSettings.turnBind')} hint={t('networkSettings.turnBindHint')} value={relay.bindHost} onCommit={a.setBindHost} testId="network-turn-bind" />
        <DraftField
          label={t('networkSettings.turnPort')} hint={t('networkSettings.turnPortHint')} value={String(relay.port)} onCommit={commitPort} testId="network-turn-port" inputMode="numeric" error={portError}
        />
      </div>
      <div className="qzn-net-credentials" data-testid="network-turn-credentials">
        <h4>{t('networkSettings.turnCredentials')}</h4>
        <dl>
          <dt>{t('networkSettings.turnUser')}</dt>
          <dd><code data-testid="network-turn-username">{relay.username}</code></dd>
          <dt>{t('networkSettings.turnSecret')}</dt>
          <dd><code data-testid="network-turn-credential">{`${relay.credential.slice(0, 8)}…`}</code></dd>
        </dl>
        <Button size="sm" variant="secondary" onClick={a.regenerateCredentials} data-testid="network-turn-regenerate">{t('networkSettings.turnRegenerate')}</Button>
      </div>
      {!tierAtLeast(tier, 'contributor') && <p className="qzn-net-note" data-testid="network-turn-tier-note">{t('networkSettings.turnTierNote')}</p>}
    </section>
  );
}

export function NetworkSettings() {
  // A failed read keeps the tunnels as last read; the badges say what is known.
  const { value: wg, loading: checking, reload: recheck } = useReader<WgLocalStatus>(networkApi.wgLocalStatus, () => undefined);
  useEffect(() => {
    void recheck();
  }, [recheck]);
  return (
    <div className="qzn-settings-section qzn-net" data-testid="network-settings">
      <LocalWireGuard status={wg} checking={checking} recheck={() => void recheck()} />
      <SystemWireGuard />
      <LocalAddress />
      <TurnRelay vpnAddress={wireGuardAddress(wg)} />
    </div>
  );
}
