// "Rust+ Companion": the Rust servers the user paired with (SteamID here,
// player token in the system keyring), their cameras watched live, and the
// in-game team.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, listen } from '../../shell/bridge';
import { Button, Dialog, EmptyState, Input, PasswordInput, Tabs } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { rustPlusApi, type RustPlusLink, type RustPlusTeamMember } from './api';
import { frameFrom, isFrameFor, paintFrame, type FrameBuffer } from './frames';
import { DEFAULT_RUSTPLUS_PORT, MONUMENT_CAMERAS, useRustPlusStore, validPort, type RustPlusServer } from './store';
import './rustplus.css';

const linkOf = (s: RustPlusServer): RustPlusLink => ({ serverId: s.id, host: s.host, port: s.port, steamId: s.steamId });
const tokenNumber = (text: string): number | null => (/^[+-]?\d+$/.test(text.trim()) ? Number(text.trim()) : null);

export function RustPlus() {
  const { t } = useTranslation();
  const [tab, setTab] = useState('servers');
  const [adding, setAdding] = useState(false);
  return (
    <div className="qzn-rustplus" data-testid="rustplus-view">
      <header className="qzn-rustplus-head">
        <div>
          <h1>{t('rustplus.title', 'Rust+ Companion')}</h1>
          <p>{t('rustplus.intro', 'Relie tes serveurs Rust : vois ton équipe et regarde les caméras en direct.')}</p>
        </div>
        <Button data-testid="rustplus-add" onClick={() => setAdding(true)}>{t('rustplus.add', 'Ajouter un serveur Rust+')}</Button>
      </header>
      <Tabs
        items={[
          { value: 'servers', label: t('rustplus.tabs.servers', 'Serveurs') },
          { value: 'team', label: t('rustplus.tabs.team', 'Équipe') },
        ]}
        value={tab}
        onChange={setTab}
        mobileDropdown={false}
      />
      {tab === 'servers' ? <ServersTab /> : <TeamTab />}
      {adding && <AddServerDialog onClose={() => setAdding(false)} />}
    </div>
  );
}

function AddServerDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const addServer = useRustPlusStore((s) => s.addServer);
  const [name, setName] = useState('');
  const [host, setHost] = useState('');
  const [port, setPort] = useState(String(DEFAULT_RUSTPLUS_PORT));
  const [steamId, setSteamId] = useState('');
  const [token, setToken] = useState('');
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const [saving, setSaving] = useState(false);
  const portNumber = Number(port);
  const portOk = validPort(portNumber);

  const test = async () => {
    const playerToken = tokenNumber(token);
    if (playerToken === null) return setResult({ ok: false, text: t('rustplus.tokenInvalid', 'Le Player Token est un nombre entier.') });
    setTesting(true);
    setResult(null);
    try {
      const ms = await rustPlusApi.testConnection(host.trim(), portNumber, steamId.trim(), playerToken);
      setResult({ ok: true, text: t('rustplus.connected', { ms, defaultValue: 'Connecté · {{ms}}ms' }) });
    } catch (e) {
      setResult({ ok: false, text: errorText(e) });
    } finally {
      setTesting(false);
    }
  };
  const submit = async () => {
    setSaving(true);
    try {
      const server = addServer({ name: name.trim(), host: host.trim(), port: portNumber, steamId: steamId.trim() });
      if (token.trim()) await rustPlusApi.saveToken(server.id, token.trim());
      showToast({ variant: 'success', title: t('rustplus.added', 'Serveur Rust+ ajouté') });
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('rustplus.error', 'Erreur'), description: errorText(e) });
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog
      open
      onClose={onClose}
      title={t('rustplus.add', 'Ajouter un serveur Rust+')}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>{t('rustplus.cancel', 'Annuler')}</Button>
          <Button variant="secondary" data-testid="rustplus-test" loading={testing} disabled={!host.trim() || !steamId.trim() || !token.trim() || !portOk} onClick={() => void test()}>
            {t('rustplus.test', 'Tester')}
          </Button>
          <Button data-testid="rustplus-submit" loading={saving} disabled={!name.trim() || !host.trim() || !steamId.trim() || !portOk} onClick={() => void submit()}>
            {t('rustplus.submit', 'Ajouter')}
          </Button>
        </>
      }
    >
      <div className="qzn-rustplus-form" data-testid="rustplus-form">
        <p className="qzn-rustplus-help">
          {t('rustplus.pairingHelp', 'Dans Rust, ouvre la console (F1) et tape')} <code>{'rustplus.pair'}</code>.{' '}
          {t('rustplus.pairingAccept', "Accepte ensuite la demande dans l'application Rust+ du téléphone : la notification donne ton SteamID et ton Player Token.")}
        </p>
        <Input label={t('rustplus.name', 'Nom')} required value={name} onChange={(e) => setName(e.target.value)} data-testid="rustplus-name" />
        <div className="qzn-rustplus-row">
          <Input label={t('rustplus.host', 'Adresse IP')} required value={host} onChange={(e) => setHost(e.target.value)} data-testid="rustplus-host" />
          <Input
            label={t('rustplus.port', 'Port')}
            type="number"
            min={1}
            max={65535}
            value={port}
            onChange={(e) => setPort(e.target.value)}
            error={portOk ? null : t('rustplus.portInvalid', 'Port entre 1 et 65535.')}
            data-testid="rustplus-port"
          />
        </div>
        <Input label={t('rustplus.steamId', 'Steam ID 64')} required inputMode="numeric" value={steamId} onChange={(e) => setSteamId(e.target.value)} data-testid="rustplus-steam" />
        <PasswordInput
          label={`${t('rustplus.token', 'Player Token')} ${t('rustplus.tokenNote', '(gardé sur cet ordinateur)')}`}
          placeholder=""
          autoComplete="off"
          value={token}
          onChange={(e) => setToken(e.target.value)}
          showLabel={t('rustplus.showToken', 'Afficher le token')}
          hideLabel={t('rustplus.hideToken', 'Masquer le token')}
          data-testid="rustplus-token"
        />
        {result && (
          <p className={result.ok ? 'qzn-rustplus-ok' : 'qzn-rustplus-error'} data-testid="rustplus-test-result" role="status">
            {result.text}
          </p>
        )}
      </div>
    </Dialog>
  );
}

function ServersTab() {
  const { t } = useTranslation();
  const servers = useRustPlusStore((s) => s.servers);
  if (servers.length === 0) return <EmptyState title={t('rustplus.noServers', 'Aucun serveur Rust+ pour le moment.')} />;
  return (
    <ul className="qzn-rustplus-servers">
      {servers.map((s) => (
        <ServerCard key={s.id} server={s} />
      ))}
    </ul>
  );
}

function ServerCard({ server }: { server: RustPlusServer }) {
  const { t } = useTranslation();
  const removeServer = useRustPlusStore((s) => s.removeServer);
  const cameras = useRustPlusStore((s) => s.camerasByServer[server.id]) ?? [];
  const setCameras = useRustPlusStore((s) => s.setCameras);
  const [tokenState, setTokenState] = useState<boolean | null>(null);
  const [open, setOpen] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [watching, setWatching] = useState<string | null>(null);

  const check = async () => {
    try {
      setTokenState(await rustPlusApi.hasToken(server.id));
    } catch (e) {
      showToast({ variant: 'danger', title: t('rustplus.error', 'Erreur'), description: errorText(e) });
    }
  };
  const remove = async () => {
    await rustPlusApi.deleteToken(server.id).catch(() => undefined);
    removeServer(server.id);
  };
  const refresh = async () => {
    setRefreshing(true);
    try {
      const list = await rustPlusApi.cameras(linkOf(server));
      setCameras(server.id, list);
      if (list.length === 0)
        showToast({ variant: 'warning', title: t('rustplus.noCameras', 'Aucune caméra'), description: t('rustplus.noCamerasText', 'Serveur ne retourne pas de liste — utilisez les caméras monument.') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('rustplus.error', 'Erreur'), description: errorText(e) });
    } finally {
      setRefreshing(false);
    }
  };
  const cameraButton = (id: string) => (
    <li key={id}>
      <button type="button" className="qzn-rustplus-camera" data-testid="rustplus-camera" data-camera={id} onClick={() => setWatching(id)}>
        {id}
      </button>
    </li>
  );
  return (
    <li className="qzn-rustplus-server" data-testid="rustplus-server" data-server-id={server.id}>
      <div className="qzn-rustplus-server-head">
        <div>
          <b>{server.name}</b>
          <span className="qzn-rustplus-muted">{`${server.host}:${server.port}`}</span>
          <span className="qzn-rustplus-muted">SteamID {server.steamId}</span>
        </div>
        <div className="qzn-rustplus-actions">
          <Button size="sm" variant="secondary" data-testid="rustplus-check" onClick={() => void check()}>
            {t('rustplus.check', 'Vérifier la connexion')}
          </Button>
          <Button size="sm" variant="danger" data-testid="rustplus-remove" onClick={() => void remove()}>
            {t('rustplus.remove', 'Supprimer')}
          </Button>
        </div>
      </div>
      {tokenState !== null && (
        <p className={tokenState ? 'qzn-rustplus-ok' : 'qzn-rustplus-error'} data-testid="rustplus-token-state">
          {tokenState ? t('rustplus.tokenPresent', 'Token présent') : `${t('rustplus.noToken', 'Pas de token')} : ${t('rustplus.noTokenText', 'Aucun Player Token stocké pour ce serveur.')}`}
        </p>
      )}
      <button type="button" className="qzn-rustplus-toggle" aria-expanded={open} data-testid="rustplus-cameras-toggle" onClick={() => setOpen(!open)}>
        {open ? '▾' : '▸'} {t('rustplus.cameras', 'Caméras')}
      </button>
      {open && (
        <div className="qzn-rustplus-cameras">
          <div className="qzn-rustplus-row">
            <h4>{t('rustplus.serverCameras', 'Caméras du serveur')}</h4>
            <Button size="sm" variant="ghost" loading={refreshing} data-testid="rustplus-cameras-refresh" onClick={() => void refresh()}>
              {t('rustplus.refresh', 'Rafraîchir')}
            </Button>
          </div>
          <ul data-testid="rustplus-server-cameras">{cameras.map(cameraButton)}</ul>
          <h4>{t('rustplus.monumentCameras', 'Caméras monument')}</h4>
          <ul>{MONUMENT_CAMERAS.map(cameraButton)}</ul>
        </div>
      )}
      {watching && <CameraViewer server={server} identifier={watching} onClose={() => setWatching(null)} />}
    </li>
  );
}

function CameraViewer({ server, identifier, onClose }: { server: RustPlusServer; identifier: string; onClose: () => void }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const [state, setState] = useState<'connecting' | 'streaming' | 'error'>('connecting');
  const [error, setError] = useState('');
  const [count, setCount] = useState(0);

  useEffect(() => {
    let live = true;
    let buffer: FrameBuffer | null = null;
    let size: { width: number; height: number } | undefined;
    const stop = listen('rustplus-camera-frame', (payload) => {
      const frame = frameFrom(payload);
      if (!live || !frame || !isFrameFor(frame, server.id, identifier)) return;
      buffer = paintFrame(buffer, frame, size);
      const c = canvas.current;
      const g = c?.getContext('2d');
      if (c && g) {
        if (c.width !== buffer.width || c.height !== buffer.height) {
          c.width = buffer.width;
          c.height = buffer.height;
        }
        g.putImageData(new ImageData(buffer.pixels, buffer.width, buffer.height), 0, 0);
      }
      setCount((n) => n + 1);
    });
    rustPlusApi.subscribe(linkOf(server), identifier).then(
      (s) => {
        size = s;
        if (live) setState('streaming');
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setState('error');
      },
    );
    return () => {
      live = false;
      stop();
      void rustPlusApi.unsubscribe(server.id, identifier).catch(() => undefined);
    };
  }, [server, identifier]);

  return (
    <Dialog open onClose={onClose} title={`${server.name} · ${identifier}`} description={t('rustplus.closeHint', 'Fermer cette fenêtre arrête automatiquement le stream.')} size="lg">
      <div className="qzn-rustplus-viewer" data-testid="rustplus-viewer" data-state={state}>
        {state === 'error' ? (
          <div className="qzn-rustplus-error" data-testid="rustplus-viewer-error" role="alert">
            <b>{t('rustplus.failed', 'Connexion échouée')}</b>
            <p>{error}</p>
          </div>
        ) : (
          <>
            <canvas ref={canvas} className="qzn-rustplus-canvas" data-testid="rustplus-canvas" width={256} height={256} />
            <p className="qzn-rustplus-muted" data-testid="rustplus-frames">
              {state === 'connecting' && count === 0 ? t('rustplus.connecting', 'Connexion…') : t('rustplus.live', { count, defaultValue: 'Live · {{count}} frames' })}
            </p>
          </>
        )}
      </div>
    </Dialog>
  );
}

function TeamTab() {
  const { t } = useTranslation();
  const servers = useRustPlusStore((s) => s.servers);
  const [serverId, setServerId] = useState('');
  const [members, setMembers] = useState<RustPlusTeamMember[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const server = servers.find((s) => s.id === serverId) ?? servers[0];
  if (!server) return <EmptyState title={t('rustplus.noServerForTeam', 'Ajoute un serveur Rust+ pour voir les membres de ton équipe.')} />;

  const refresh = async () => {
    setLoading(true);
    setError('');
    try {
      setMembers(await rustPlusApi.teamInfo(linkOf(server)));
    } catch (e) {
      setMembers(null);
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  };
  return (
    <section className="qzn-rustplus-team">
      <div className="qzn-rustplus-row">
        <label>
          {t('rustplus.teamServer', 'Serveur')}{' '}
          <select className="qzn-input" data-testid="rustplus-team-server" value={server.id} onChange={(e) => (setServerId(e.target.value), setMembers(null))}>
            {servers.map((s) => (
              <option key={s.id} value={s.id}>{s.name}</option>
            ))}
          </select>
        </label>
        <Button size="sm" loading={loading} data-testid="rustplus-team-refresh" onClick={() => void refresh()}>
          {t('rustplus.teamRefresh', 'Actualiser')}
        </Button>
      </div>
      {error && <p className="qzn-rustplus-error" data-testid="rustplus-team-error" role="alert">{error}</p>}
      {members && members.length === 0 && <p data-testid="rustplus-team-empty">{t('rustplus.noMembers', "Aucun membre dans l'équipe.")}</p>}
      {members && members.length > 0 && (
        <ul className="qzn-rustplus-members">
          {members.map((m, i) => {
            const name = m.name || t('rustplus.unknown', 'Inconnu');
            return (
              <li key={`${m.steam_id}-${i}`} data-testid="rustplus-member" data-steam-id={m.steam_id} data-online={m.is_online}>
                <span className="qzn-rustplus-initial">{name.charAt(0).toUpperCase()}</span>
                <span className={`qzn-rustplus-dot ${m.is_online ? 'on' : 'off'}`} aria-hidden />
                <b>{name}</b>
                {m.is_team_leader && <span className="qzn-rustplus-leader" data-testid="rustplus-leader" title={t('rustplus.leader', 'Chef')}>★ {t('rustplus.leader', 'Chef')}</span>}
                <span className="qzn-rustplus-muted" data-testid="rustplus-position">{`x ${Math.round(m.x ?? 0)} · y ${Math.round(m.y ?? 0)}`}</span>
                <span>{m.is_alive ? t('rustplus.alive', 'Vivant') : t('rustplus.dead', 'Mort')}</span>
                {!m.is_online && <span className="qzn-rustplus-muted">{t('rustplus.offline', 'Hors ligne')}</span>}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
