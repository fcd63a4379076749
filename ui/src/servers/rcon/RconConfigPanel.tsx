// "Configuration RCON (host)": the party's console game, address and
// password. The form starts from the local cache, else the party's
// connection text and game; the shared configuration then replaces it. The
// password goes to the back end (OS credential store) and is never kept here.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Input, PasswordInput } from '../../shell/kit';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { showToast } from '../../shell/toasts';
import { trackActivity } from '../../social';
import { serverToolsApi } from '../tools/api';
import type { PartyRconConfig, ServerCtx } from '../tools/types';
import { defaultPort, guessGame, RCON_GAMES } from './games';
import { parsePort, portAfterGameChange, rconFormError, readRconCache, removeRconCache, splitConnection, writeRconCache } from './logic';

const AUTO_SAVE_MS = 1000;

export function RconConfigPanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const { party, token, setRconConfig } = ctx;
  const partyId = party.id;
  const [initial] = useState(() => {
    const { cache, legacyPassword } = readRconCache(partyId);
    const conn = splitConnection(party.connectionInfo);
    const game = cache?.game || guessGame(party.gameSlug);
    return { game, host: cache?.host || conn.host, port: String(cache?.port ?? conn.port ?? defaultPort(game)), legacyPassword };
  });
  const [game, setGame] = useState(initial.game);
  const [host, setHost] = useState(initial.host);
  const [port, setPort] = useState(initial.port);
  const [password, setPassword] = useState('');
  const [stored, setStored] = useState<PartyRconConfig | null>(null);
  const [loading, setLoading] = useState(!!token);
  const [busy, setBusy] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const busyRef = useRef(false);
  const lastSaved = useRef<string | null>(null);

  const adopt = useCallback((c: PartyRconConfig) => {
    setStored(c);
    setRconConfig(c);
    setGame(c.game);
    setHost(c.host);
    setPort(String(c.port));
    writeRconCache(partyId, { game: c.game, host: c.host, port: c.port });
  }, [partyId, setRconConfig]);

  // One configuration action at a time (save, test, delete, auto-save).
  const exclusive = async <T,>(run: () => Promise<T>): Promise<T | undefined> => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    try {
      return await run();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  useEffect(() => {
    if (!token) return;
    let live = true;
    (async () => {
      try {
        let c = await serverToolsApi.rconConfigGet(partyId);
        // An earlier version kept the password in the cache: hand it to the
        // back end when it has none, then drop it from the cache.
        if (initial.legacyPassword !== null && !(c?.hasPassword)) {
          const g = c?.game ?? initial.game;
          const h = (c?.host ?? initial.host).trim();
          const p = c?.port ?? parsePort(initial.port);
          if (h && p !== null) c = await serverToolsApi.rconConfigSet(partyId, g, h, p, initial.legacyPassword).catch(() => c);
        }
        if (!live) return;
        if (c) adopt(c);
        else if (initial.legacyPassword !== null) writeRconCache(partyId, { game: initial.game, host: initial.host, port: parsePort(initial.port) });
      } catch (e) {
        if (live) setReadError(t('srvRcon.config.readFailedCache', 'Lecture config impossible : {{error}} — affichage du cache local.', { error: errorText(e) }));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => { live = false; };
  }, [token, partyId, adopt, initial]);

  const save = useCallback(async (auto: boolean) => {
    const portNum = parsePort(port);
    if (portNum === null) return;
    const typed = password;
    const signature = `${game}|${host.trim()}|${portNum}|${typed}`;
    writeRconCache(partyId, { game, host: host.trim(), port: portNum });
    try {
      const c = await serverToolsApi.rconConfigSet(partyId, game, host.trim(), portNum, typed === '' ? null : typed);
      lastSaved.current = signature;
      trackActivity('party_rcon_config');
      adopt(c);
      setPassword((now) => (now === typed ? '' : now));
      showToast({ title: t('srvRcon.config.saved', 'Configuration RCON enregistrée'), variant: 'success' });
      return c;
    } catch (e) {
      if (auto) console.warn('auto-save RCON', e);
      else showToast({ title: t('srvRcon.config.saveFailed', 'Échec sauvegarde BD (cache local OK)'), description: errorText(e), variant: 'danger', userError: true });
      return undefined;
    }
  }, [game, host, port, password, partyId, adopt, t]);

  // Auto-save one second after the last edit, once a password was typed.
  useEffect(() => {
    if (loading || busy || !host.trim() || parsePort(port) === null || password === '') return;
    if (`${game}|${host.trim()}|${parsePort(port)}|${password}` === lastSaved.current) return;
    const timer = window.setTimeout(() => { void exclusive(() => save(true)); }, AUTO_SAVE_MS);
    return () => window.clearTimeout(timer);
  }, [game, host, port, password, loading, busy, save]);

  const check = (): boolean => {
    const error = rconFormError({ host, port, password, hasStored: !!stored });
    if (error) showToast({ title: t('srvRcon.config.invalid', 'Champs invalides'), description: error, variant: 'warning' });
    return error === null;
  };

  const onSave = () => { if (check()) void exclusive(() => save(false)); };

  const onTest = () => void exclusive(async () => {
    if (!stored?.hasPassword && password === '') {
      showToast({ title: t('srvRcon.config.passwordRequired', 'Mot de passe requis'), description: stored ? t('srvRcon.config.typePassword', 'Saisis ton mot de passe RCON puis re-clique sur Tester.') : t('srvRcon.config.saveFirst', "Enregistre d'abord un mot de passe."), variant: 'warning' });
      return;
    }
    let c: PartyRconConfig | null | undefined = stored;
    if (password !== '' || !stored) {
      if (!check()) return;
      c = await save(false);
      if (!c) return;
    }
    if (!c) return;
    try {
      const r = await serverToolsApi.rconConnect(c.passwordKeychainKey, c.host, c.port, c.game);
      await serverToolsApi.rconDisconnect(c.passwordKeychainKey).catch(() => undefined);
      if (!r.connected) throw new Error(t('srvRcon.console.refused', 'Connexion refusée.'));
      showToast({ title: t('srvRcon.config.testOk', 'Connexion RCON OK'), description: t('srvRcon.console.ping', 'Ping {{ms}} ms', { ms: r.pingMs ?? '?' }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvRcon.config.testFailed', 'Test de connexion échoué'), description: errorText(e), variant: 'danger', userError: true });
    }
  });

  const onDelete = () => void exclusive(async () => {
    if (!(await askConfirmation(t('srvRcon.config.confirmDelete', 'Supprimer la configuration RCON de cette partie ? Le mot de passe enregistré sur cet ordinateur sera effacé.')))) return;
    try {
      await serverToolsApi.rconConfigDelete(partyId);
      removeRconCache(partyId);
      setStored(null);
      setRconConfig(null);
      lastSaved.current = null;
      showToast({ title: t('srvRcon.config.deleted', 'Config RCON supprimée'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvRcon.config.deleteFailed', 'Suppression impossible'), description: errorText(e), variant: 'danger', userError: true });
    }
  });

  const changeGame = (next: string) => {
    setPort((p) => portAfterGameChange(game, next, p));
    setGame(next);
  };

  return (
    <section className="qzn-srv-panel" data-testid="rcon-config" aria-label={t('srvRcon.config.title', 'Configuration RCON (host)')}>
      <h5>{t('srvRcon.config.title', 'Configuration RCON (host)')}</h5>
      {!token && <p className="qzn-srv-muted" role="alert">{t('srvRcon.config.expired', 'Session expirée — reconnecte-toi pour configurer le serveur.')}</p>}
      {readError && <p className="qzn-srv-muted" role="alert">{readError}</p>}
      <div className="qzn-srv-row">
        <label className="qzn-srv-select">
          <span className="qzn-field-label">{t('srvRcon.config.game', 'Jeu')}</span>
          <select value={game} onChange={(e) => changeGame(e.target.value)} aria-label={t('srvRcon.config.game', 'Jeu')} data-testid="rcon-game">
            {RCON_GAMES.map((g) => <option key={g.value} value={g.value}>{t(`srvRcon.games.${g.value}`, g.label)}</option>)}
          </select>
        </label>
        <Input label={t('srvRcon.config.host', 'Host')} value={host} onChange={(e) => setHost(e.target.value)} fullWidth={false} data-testid="rcon-host" />
        <Input label={t('srvRcon.config.port', 'Port')} value={port} inputMode="numeric" onChange={(e) => setPort(e.target.value)} fullWidth={false} data-testid="rcon-port" />
      </div>
      <PasswordInput
        label={stored?.hasPassword ? t('srvRcon.config.passwordKeep', 'Mot de passe RCON (laisse vide pour conserver)') : t('srvRcon.config.password', 'Mot de passe RCON')}
        value={password}
        autoComplete="new-password"
        onChange={(e) => setPassword(e.target.value)}
        data-testid="rcon-password"
        helperText={stored?.hasPassword ? t('srvRcon.config.keychainHint', 'Gardé sur cet ordinateur uniquement, dans son trousseau sécurisé.') : undefined}
      />
      <div className="qzn-srv-row">
        <Button size="sm" onClick={onSave} loading={busy} disabled={loading} data-testid="rcon-save">{stored ? t('srvRcon.config.update', 'Mettre à jour') : t('srvRcon.config.save', 'Enregistrer')}</Button>
        <Button size="sm" variant="secondary" onClick={onTest} disabled={loading || busy} data-testid="rcon-test">{t('srvRcon.config.test', 'Tester la connexion')}</Button>
        {stored && <Button size="sm" variant="danger" onClick={onDelete} disabled={busy} data-testid="rcon-delete">{t('srvRcon.config.delete', 'Supprimer')}</Button>}
      </div>
    </section>
  );
}
