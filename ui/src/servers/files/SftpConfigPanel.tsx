// "Configuration FTP / SFTP": the party's file-access account. The settings
// are shared with the party through the back end; the password goes to this
// machine's credential store and never to the page's storage.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { serverToolsApi } from '../tools/api';
import type { PartySftpConfig, ServerCtx } from '../tools/types';
import {
  asProtocol, defaultPort, hostOfConnection, portAfterProtocolChange, PROTOCOLS, readSftpCache, removeSftpCache, sftpSaveValues, validateSftpForm, writeSftpCache,
  type FileProtocol, type SftpForm,
} from './logic';

const formOf = (c: { protocol: string; host: string; port: number; username: string; basePath: string }): SftpForm => ({
  protocol: asProtocol(c.protocol),
  host: c.host,
  port: String(c.port),
  username: c.username,
  basePath: c.basePath || '/',
  password: '',
});

const cacheOf = (c: PartySftpConfig) => ({ protocol: asProtocol(c.protocol), host: c.host, port: c.port, username: c.username, basePath: c.basePath || '/' });

export function SftpConfigPanel({ ctx, onProtocol }: { ctx: ServerCtx; onProtocol?: (p: FileProtocol) => void }) {
  const { t } = useTranslation();
  const partyId = ctx.party.id;
  const [form, setForm] = useState<SftpForm>(() => {
    const { cache } = readSftpCache(partyId);
    if (cache) return formOf(cache);
    return { protocol: 'sftp', host: hostOfConnection(ctx.party.connectionInfo), port: String(defaultPort('sftp')), username: '', basePath: '/', password: '' };
  });
  const [stored, setStored] = useState<PartySftpConfig | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(true);
  const setSftpConfig = useRef(ctx.setSftpConfig);
  setSftpConfig.current = ctx.setSftpConfig;

  useEffect(() => {
    onProtocol?.(form.protocol);
  }, [form.protocol, onProtocol]);

  useEffect(() => {
    if (!ctx.token) {
      setLoading(false);
      return;
    }
    let live = true;
    (async () => {
      try {
        let config = await serverToolsApi.sftpConfigGet(partyId);
        const { cache, legacyPassword } = readSftpCache(partyId);
        // An earlier version kept the password in the cache: it is handed to
        // the credential store once, when the back end has none, then dropped.
        if (legacyPassword !== null && cache) {
          if (!config?.hasPassword) {
            const base = config ? cacheOf(config) : cache;
            config = await serverToolsApi.sftpConfigSet(partyId, { ...base, password: legacyPassword }).catch(() => config);
          }
          writeSftpCache(partyId, config ? cacheOf(config) : cache);
        }
        if (!live) return;
        setStored(config);
        if (config) {
          writeSftpCache(partyId, cacheOf(config));
          setForm(formOf(config));
          setSftpConfig.current(config);
        }
      } catch (e) {
        if (live) setNotice(t('srvSftp.readFailed', 'Lecture config impossible : {{error}} — affichage du cache local.', { error: errorText(e) }));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [partyId, ctx.token, t]);

  const edit = (patch: Partial<SftpForm>) => setForm((f) => ({ ...f, ...patch }));
  const changeProtocol = (to: FileProtocol) => setForm((f) => ({ ...f, protocol: to, port: portAfterProtocolChange(f.port, f.protocol, to) }));

  const save = async () => {
    if (busy) return;
    const invalid = validateSftpForm(form, stored !== null);
    setProblem(invalid);
    if (invalid) {
      showToast({ variant: 'warning', title: t('srvSftp.invalid', 'Champs invalides'), description: invalid, userError: true });
      return;
    }
    const values = sftpSaveValues(form);
    writeSftpCache(partyId, values);
    setBusy(true);
    try {
      const config = await serverToolsApi.sftpConfigSet(partyId, values);
      setStored(config);
      writeSftpCache(partyId, cacheOf(config));
      setForm(formOf(config));
      ctx.setSftpConfig(config);
      showToast({ variant: 'success', title: t('srvSftp.saved', 'Configuration FTP enregistrée') });
    } catch (e) {
      showToast({ variant: 'warning', title: t('srvSftp.notShared', 'Configuration non partagée : elle reste sur cet ordinateur'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (busy) return;
    if (!(await askConfirmation(t('srvSftp.deleteAsk', 'Supprimer la configuration FTP de cette party ? Le mot de passe enregistré sur cet ordinateur sera effacé.')))) return;
    setBusy(true);
    try {
      await serverToolsApi.sftpConfigDelete(partyId);
      removeSftpCache(partyId);
      setStored(null);
      ctx.setSftpConfig(null);
      setForm({ protocol: 'sftp', host: hostOfConnection(ctx.party.connectionInfo), port: String(defaultPort('sftp')), username: '', basePath: '/', password: '' });
      showToast({ variant: 'success', title: t('srvSftp.deleted', 'Config FTP supprimée') });
    } catch (e) {
      showToast({ variant: 'warning', title: t('srvSftp.deleteFailed', 'Suppression impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };

  if (!ctx.token) {
    return (
      <section className="qzn-srv-panel" data-testid="sftp-config">
        <h5>{t('srvSftp.title', 'Configuration FTP / SFTP')}</h5>
        <p className="qzn-fs-error">{t('srvSftp.expired', 'Session expirée — reconnecte-toi pour configurer le FTP.')}</p>
      </section>
    );
  }

  return (
    <section className="qzn-srv-panel" data-testid="sftp-config" aria-busy={loading || busy}>
      <h5>{t('srvSftp.title', 'Configuration FTP / SFTP')}</h5>
      {notice && <p className="qzn-fs-error" data-testid="sftp-config-notice">{notice}</p>}
      <div className="qzn-fs-form">
        <label>
          {t('srvSftp.protocol', 'Protocole')}
          <select data-testid="sftp-protocol" value={form.protocol} onChange={(e) => changeProtocol(asProtocol(e.target.value))}>
            {PROTOCOLS.map((p) => (
              <option key={p.value} value={p.value}>{t(`srvSftp.protocols.${p.value}`, p.label)}</option>
            ))}
          </select>
        </label>
        <label>
          {t('srvSftp.host', 'Host')}
          <input data-testid="sftp-host" value={form.host} onChange={(e) => edit({ host: e.target.value })} placeholder={t('srvSftp.hostExample', 'ex. 203.0.113.10')} />
        </label>
        <label className="qzn-fs-port">
          {t('srvSftp.port', 'Port')}
          <input data-testid="sftp-port" inputMode="numeric" value={form.port} onChange={(e) => edit({ port: e.target.value })} />
        </label>
        <label>
          {t('srvSftp.user', 'Utilisateur')}
          <input data-testid="sftp-user" value={form.username} onChange={(e) => edit({ username: e.target.value })} autoComplete="off" />
        </label>
        <label>
          {t('srvSftp.base', 'Dossier de base')}
          <input data-testid="sftp-base" value={form.basePath} onChange={(e) => edit({ basePath: e.target.value })} placeholder="/" />
        </label>
        <label>
          {t('srvSftp.password', 'Mot de passe')}
          <input
            data-testid="sftp-password"
            type="password"
            value={form.password}
            onChange={(e) => edit({ password: e.target.value })}
            placeholder={stored?.hasPassword ? t('srvSftp.unchanged', '•••••• (inchangé)') : ''}
            autoComplete="new-password"
          />
          <small className="qzn-srv-muted">{t('srvSftp.keptHere', 'Gardé sur cet ordinateur uniquement, dans son trousseau sécurisé.')}</small>
        </label>
      </div>
      {problem && <p className="qzn-fs-error" data-testid="sftp-config-error">{problem}</p>}
      <div className="qzn-srv-row">
        <Button size="sm" data-testid="sftp-save" loading={busy} disabled={busy || loading} onClick={() => void save()}>
          {stored ? t('srvSftp.update', 'Mettre à jour') : t('srvSftp.save', 'Enregistrer')}
        </Button>
        {stored && (
          <Button size="sm" variant="ghost" data-testid="sftp-delete" disabled={busy} onClick={() => void remove()}>
            {t('srvSftp.delete', 'Supprimer')}
          </Button>
        )}
        {stored && <small className="qzn-srv-muted">{stored.hasPassword ? t('srvSftp.hasPassword', 'Mot de passe enregistré sur cette machine.') : t('srvSftp.noPassword', 'Aucun mot de passe enregistré sur cette machine.')}</small>}
      </div>
    </section>
  );
}
