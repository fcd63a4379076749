// The "Contrôles" tab of a screen-share party's administration: the guests'
// devices with their status, slot and merge; and, on the host's machine, the
// virtual gamepad driver, the kill switch and its shortcut, the live input
// per slot and the injection's health; then the audit of device actions.
// Its blocks are <div>s: the dialogs style every button inside a <section> as a list row.
import { useCallback, useEffect, useState } from 'react';
import { errorText, framework } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { isHost, type Party } from '../logic';
import { remotePlayApi } from './api';
import { useInjectionStatsStore } from './host';
import {
  auditFromRows, byOwner, devicesFromRows, driverInstallFromRow, hex4, kindLabel, keysText, mergeTargets, slotName, SLOTS, SYSTEM_KEYBOARD, SYSTEM_MOUSE,
  type AuditEntry, type KillSwitchState, type ShareDevice,
} from './logic';
import { DEVICES_MS } from './RemotePlay';
import './remote.css';
import { Trans, useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';

export const KILL_SWITCH_MS = 2_000;

const danger = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

/** A device's label: the system keyboard and mouse the client announces read in the interface language. */
const deviceLabel = (label: string) =>
  label === SYSTEM_KEYBOARD ? tr('partyRemote.systemKeyboard', SYSTEM_KEYBOARD) : label === SYSTEM_MOUSE ? tr('partyRemote.systemMouse', SYSTEM_MOUSE) : label;

export function ControlsTab({ party }: { party: Party }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const host = isHost(party, me);
  return (
    <div className="qzn-rp-controls" data-testid="party-admin-controls">
      <DevicesSection party={party} />
      {host ? (
        <>
          <DriverSection />
          <KillSwitchSection />
          <LiveSection party={party} />
          <HealthSection />
        </>
      ) : (
        <p className="qzn-rp-note">{t('partyRemote.hostOnly', "Le pilote, le kill switch et la santé de l'injection concernent la machine du host : lui seul les voit.")}</p>
      )}
      <AuditSection party={party} />
    </div>
  );
}

// ---- devices and slots ------------------------------------------------------------

function DevicesSection({ party }: { party: Party }) {
  const { t } = useTranslation();
  const [devices, setDevices] = useState<ShareDevice[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<number | null>(null);
  const load = useCallback(
    () => remotePlayApi.devices(party.id).then((rows) => { setDevices(devicesFromRows(rows)); setError(null); }, (e) => setError(errorText(e))),
    [party.id],
  );
  useEffect(() => {
    void load();
  }, [load]);
  usePolling(load, DEVICES_MS);

  const act = async (d: ShareDevice, run: () => Promise<unknown>, ok: string | null, refused: string) => {
    setBusy(d.id);
    try {
      await run();
      if (ok) showToast({ variant: 'success', title: ok, durationMs: 1600 });
    } catch (e) {
      danger(refused, e);
    } finally {
      setBusy(null);
      void load();
    }
  };
  const setStatus = (d: ShareDevice, allow: boolean) =>
    act(d, () => remotePlayApi.setStatus(d.id, allow ? 'allowed' : 'blocked'), allow ? t('partyRemote.devices.allowedToast', 'Autorisé') : t('partyRemote.devices.blockedToast', 'Bloqué'), t('partyRemote.devices.refused', 'Action refusée'));
  const setSlot = (d: ShareDevice, value: string) =>
    act(d, () => remotePlayApi.setSlot(d.id, value ? Number(value) : null, null), null, t('partyRemote.devices.slotRefused', 'Slot refusé'));
  const merge = (d: ShareDevice, value: string, targets: ReturnType<typeof mergeTargets>) => {
    const target = targets.find((t) => t.userId === value);
    return act(d, () => remotePlayApi.setSlot(d.id, target ? target.slot : d.slot, target ? Number(target.userId) : null), null, t('partyRemote.devices.mergeRefused', 'Fusion refusée'));
  };

  const list = devices ?? [];
  return (
    <div className="qzn-rp-section" data-testid="remote-devices">
      <h5>{t('partyRemote.devices.title', 'Périphériques & slots')} <small data-testid="remote-devices-count">({list.length})</small></h5>
      {error && <p className="qzn-rp-warn" role="alert" dir="auto">{error}</p>}
      {devices && !list.length && <p className="qzn-rp-note">{t('partyRemote.devices.none', "Aucun périphérique annoncé pour l'instant : les guests annoncent leur clavier, leur souris et leurs manettes en ouvrant la partie.")}</p>}
      {byOwner(list).map((g) => {
        const targets = mergeTargets(list, g.userId);
        return (
          <div key={g.userId} className="qzn-rp-owner" data-testid="remote-device-owner" data-user-id={g.userId}>
            <h6><bdi>{g.pseudo || t('partyRemote.user', 'User {{id}}', { id: g.userId })}</bdi></h6>
            <ul>
              {g.devices.map((d) => {
                const allowed = d.status === 'allowed';
                return (
                  <li key={d.id} className="qzn-rp-device" data-testid="remote-device" data-device-id={d.id} data-kind={d.kind} data-status={d.status} data-slot={d.slot ?? ''}>
                    <span className="qzn-rp-device-name">
                      <b>{kindLabel(d.kind)}</b> <bdi title={d.localId}>{deviceLabel(d.label)}</bdi>
                      <small className={`qzn-rp-status is-${d.status}`}>{d.status === 'allowed' ? t('partyRemote.devices.allowed', 'autorisé') : d.status === 'blocked' ? t('partyRemote.devices.blocked', 'bloqué') : t('partyRemote.devices.pending', 'en attente')}</small>
                    </span>
                    <span className="qzn-rp-device-acts">
                      <select aria-label={t('partyRemote.devices.slotOf', 'Slot de {{name}}', { name: deviceLabel(d.label) })} data-testid="remote-device-slot" value={d.slot ?? ''} disabled={!allowed || busy === d.id}
                        title={allowed ? undefined : t('partyRemote.devices.allowFirst', "Autorise d'abord le device")} onChange={(e) => void setSlot(d, e.target.value)}>
                        <option value="">—</option>
                        {SLOTS.map((n) => <option key={n} value={n}>{slotName(n)}</option>)}
                      </select>
                      <select aria-label={t('partyRemote.devices.mergeOf', 'Fusion de {{name}}', { name: deviceLabel(d.label) })} data-testid="remote-device-merge" value={d.mergedWith ?? ''} disabled={!allowed || busy === d.id}
                        title={allowed ? t('partyRemote.devices.mergeHint', "Partager le slot d'un autre joueur") : t('partyRemote.devices.allowFirst', "Autorise d'abord le device")} onChange={(e) => void merge(d, e.target.value, targets)}>
                        <option value="">{t('partyRemote.devices.solo', 'solo')}</option>
                        {d.mergedWith && !targets.some((x) => x.userId === d.mergedWith) && <option value={d.mergedWith}>{t('partyRemote.userNumber', 'user #{{id}}', { id: d.mergedWith })}</option>}
                        {targets.map((x) => <option key={x.userId} value={x.userId}>{x.pseudo} ({slotName(x.slot)})</option>)}
                      </select>
                      {allowed ? (
                        <Button size="sm" variant="danger" disabled={busy === d.id} onClick={() => void setStatus(d, false)} data-testid="remote-device-block">{t('partyRemote.devices.block', 'Bloquer')}</Button>
                      ) : (
                        <Button size="sm" disabled={busy === d.id} onClick={() => void setStatus(d, true)} data-testid="remote-device-allow">{d.status === 'blocked' ? t('partyRemote.devices.reallow', 'Réautoriser') : t('partyRemote.devices.allow', 'Autoriser')}</Button>
                      )}
                    </span>
                  </li>
                );
              })}
            </ul>
          </div>
        );
      })}
    </div>
  );
}

// ---- virtual gamepad driver -------------------------------------------------------

function DriverSection() {
  const { t } = useTranslation();
  const [present, setPresent] = useState<boolean | null>(null);
  const [installing, setInstalling] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [manualUrl, setManualUrl] = useState<string | null>(null);
  const probe = useCallback(() => {
    setPresent(null);
    remotePlayApi.driverProbe().then((v) => setPresent(v === true), () => setPresent(false));
  }, []);
  useEffect(probe, [probe]);
  const install = async () => {
    setInstalling(true);
    try {
      const r = driverInstallFromRow(await remotePlayApi.driverInstall());
      setManualUrl(r.manualUrl);
      if (r.success) {
        setMessage(null);
        const already = /déjà installé/i.test(r.message);
        showToast({ variant: 'success', title: already ? r.message : t('partyRemote.driver.installed', 'ViGEmBus installé'), description: already ? undefined : r.message || undefined });
        probe();
      } else {
        setMessage(r.message);
        showToast({ variant: 'danger', title: t('partyRemote.driver.installFailed', 'Installation auto échouée'), description: t('partyRemote.driver.tryManual', 'Tente le téléchargement manuel via le bouton ci-dessous.'), userError: true });
      }
    } catch (e) {
      danger(t('partyRemote.driver.installFailed', 'Installation auto échouée'), e);
    } finally {
      setInstalling(false);
    }
  };
  return (
    <div className="qzn-rp-section" data-testid="remote-driver" data-present={present === null ? 'unknown' : String(present)}>
      <h5>{t('partyRemote.driver.title', 'Pilote de manettes virtuelles')}</h5>
      {present === null && <p className="qzn-rp-note">{t('partyRemote.driver.checking', 'Vérification du pilote…')}</p>}
      {present === true && <p className="qzn-rp-ok">{t('partyRemote.driver.ready', 'ViGEmBus prêt — les manettes guests sont injectées comme Xbox 360 virtuels.')}</p>}
      {present === false && (
        <>
          <p className="qzn-rp-warn">{t('partyRemote.driver.missing', 'ViGEmBus absent : les manettes des guests ne peuvent pas être injectées (clavier et souris fonctionnent).')}</p>
          {message && <p className="qzn-rp-note" data-testid="remote-driver-message" dir="auto">{message}</p>}
          <div className="qzn-rp-row">
            <Button size="sm" loading={installing} disabled={installing} onClick={() => void install()} data-testid="remote-driver-install">{t('partyRemote.driver.install', 'Installer auto (winget)')}</Button>
            {manualUrl && <Button size="sm" variant="secondary" onClick={() => void framework.openUrl(manualUrl)}>{t('partyRemote.driver.manual', 'Télécharger manuellement')}</Button>}
            <Button size="sm" variant="ghost" onClick={probe} data-testid="remote-driver-recheck">{t('partyRemote.driver.recheck', 'Re-vérifier')}</Button>
          </div>
        </>
      )}
    </div>
  );
}

// ---- kill switch and its shortcut -------------------------------------------------

function KillSwitchSection() {
  const { t } = useTranslation();
  const [state, setState] = useState<KillSwitchState | null>(null);
  const [shortcut, setShortcut] = useState('');
  const [edited, setEdited] = useState(false);
  const [busy, setBusy] = useState(false);
  const read = useCallback(() => remotePlayApi.killSwitch().then(setState), []);
  useEffect(() => {
    void read().catch(() => undefined);
  }, [read]);
  usePolling(read, KILL_SWITCH_MS);
  useEffect(() => {
    if (!edited) setShortcut(state?.shortcut ?? '');
  }, [state?.shortcut, edited]);

  const toggle = async () => {
    if (!state) return;
    const active = !state.active;
    setBusy(true);
    try {
      setState(await remotePlayApi.setKillSwitch(active));
      showToast({ variant: active ? 'warning' : 'success', title: active ? t('partyRemote.kill.cut', 'Inputs guests coupés') : t('partyRemote.kill.restored', 'Inputs guests réactivés') });
    } catch (e) {
      danger(t('partyRemote.kill.toggleRefused', 'Toggle refusé'), e);
    } finally {
      setBusy(false);
    }
  };
  const saveShortcut = async () => {
    const text = shortcut.trim();
    try {
      setState(await remotePlayApi.setKillShortcut(text || null));
      setEdited(false);
      showToast({ variant: 'success', title: text ? t('partyRemote.kill.shortcutSaved', 'Raccourci enregistré') : t('partyRemote.kill.shortcutOff', 'Raccourci désactivé') });
    } catch (e) {
      danger(t('partyRemote.kill.shortcutRefused', 'Raccourci refusé'), e);
      void read().catch(() => undefined);
    }
  };
  const active = !!state?.active;
  return (
    <div className={`qzn-rp-section qzn-rp-kill${active ? ' is-active' : ''}`} data-testid="remote-kill-switch" data-active={state ? String(active) : 'unknown'}>
      <h5>{t('partyRemote.kill.title', 'Kill switch global')} — <span data-testid="remote-kill-state">{!state ? t('partyRemote.kill.unknown', 'état inconnu') : active ? t('partyRemote.kill.active', 'ACTIF (inputs coupés)') : t('partyRemote.kill.inactive', 'inactif')}</span></h5>
      <div className="qzn-rp-row">
        <Button size="sm" variant={active ? 'primary' : 'danger'} disabled={!state || busy} loading={busy} onClick={() => void toggle()} data-testid="remote-kill-toggle">
          {active ? t('partyRemote.kill.restore', 'Réactiver') : t('partyRemote.kill.cutButton', 'Couper')}
        </Button>
        <label className="qzn-rp-shortcut">
          {t('partyRemote.kill.shortcut', 'Raccourci système')}
          <input value={shortcut} placeholder={t('partyRemote.kill.shortcutExample', 'ex: CommandOrControl+Shift+K')} data-testid="remote-kill-shortcut"
            onChange={(e) => { setShortcut(e.target.value); setEdited(true); }} onKeyDown={(e) => e.key === 'Enter' && void saveShortcut()} />
        </label>
        <Button size="sm" variant="secondary" disabled={!edited} onClick={() => void saveShortcut()} data-testid="remote-kill-shortcut-save">{t('partyRemote.save', 'Enregistrer')}</Button>
      </div>
      <p className="qzn-rp-note">{t('partyRemote.kill.shortcutHint', 'Le raccourci marche même quand le jeu a le focus ; vide, il est retiré.')}</p>
    </div>
  );
}

// ---- live input and injection health ----------------------------------------------

function LiveSection({ party }: { party: Party }) {
  const { t } = useTranslation();
  const slots = useInjectionStatsStore((s) => s.slots);
  const [names, setNames] = useState<Record<string, string>>({});
  useEffect(() => {
    remotePlayApi.devices(party.id).then((rows) => {
      const map: Record<string, string> = {};
      for (const d of devicesFromRows(rows)) map[d.userId] = d.userPseudo;
      setNames(map);
    }, () => undefined);
  }, [party.id, slots.length]);
  return (
    <div className="qzn-rp-section" data-testid="remote-live">
      <h5>{t('partyRemote.live.title', 'Événements en direct')}</h5>
      {!slots.length && <p className="qzn-rp-note">{t('partyRemote.live.none', "Aucun input reçu pour l'instant.")}</p>}
      <ul className="qzn-rp-live">
        {slots.map((s) => (
          <li key={s.slot} data-testid="remote-live-slot" data-slot={s.slot} data-buttons={s.buttons} data-keys={s.keysDown.join(' ')} data-count={s.eventCount}>
            <b>{slotName(s.slot)}</b>
            <code>{t('partyRemote.live.buttons', 'btn')} {hex4(s.buttons)}</code>
            <code>{t('partyRemote.live.axes', 'axes')} {s.axes.slice(0, 4).join(' ')}</code>
            <code>{t('partyRemote.live.keys', 'touches')} {keysText(s.keysDown)}</code>
            <code>{t('partyRemote.live.mouse', 'souris')} {s.mouseBtn} Δ{s.mouseDx},{s.mouseDy}</code>
            <small>{t('partyRemote.live.events', { count: s.eventCount, defaultValue_one: '{{count}} évt', defaultValue_other: '{{count}} évts' })}{s.lastFrom ? t('partyRemote.live.from', ' · de {{name}}', { name: names[s.lastFrom] ?? t('partyRemote.userNumber', 'user #{{id}}', { id: s.lastFrom }) }) : ''}</small>
          </li>
        ))}
      </ul>
    </div>
  );
}

function HealthSection() {
  const { t } = useTranslation();
  const { okCount, errCount, droppedCount, lastError } = useInjectionStatsStore();
  const [elevated, setElevated] = useState<boolean | null>(null);
  useEffect(() => {
    remotePlayApi.isElevated().then((v) => setElevated(typeof v === 'boolean' ? v : null), () => setElevated(null));
  }, []);
  const relaunch = async () => {
    try {
      await remotePlayApi.relaunchElevated();
    } catch (e) {
      danger(t('partyRemote.health.relaunchCancelled', 'Relance en admin annulée'), e);
    }
  };
  return (
    <div className="qzn-rp-section" data-testid="remote-health" data-ok={okCount} data-errors={errCount} data-dropped={droppedCount}>
      <h5>{t('partyRemote.health.title', "Santé de l'injection")}</h5>
      <p>
        <span className="qzn-rp-ok"><Trans i18nKey="partyRemote.health.injected" defaults="Injectés : <n>{{n}}</n>" values={{ n: okCount }} components={{ n: <b data-testid="remote-health-ok" /> }} /></span>{' · '}
        <span className={errCount ? 'qzn-rp-warn' : undefined}><Trans i18nKey="partyRemote.health.errors" defaults="Erreurs : <n>{{n}}</n>" values={{ n: errCount }} components={{ n: <b data-testid="remote-health-errors" /> }} /></span>
      </p>
      {lastError && <p className="qzn-rp-warn" data-testid="remote-health-last-error">{t('partyRemote.health.lastError', 'Dernière erreur : {{error}}', { error: lastError })}</p>}
      {droppedCount > 0 && okCount + errCount === 0 && (
        <p className="qzn-rp-note" data-testid="remote-health-hint">{t('partyRemote.health.dropped', "Des inputs arrivent mais aucun n'est injecté : autorise le device du guest et donne-lui un slot (P1 à P8).")}</p>
      )}
      {okCount > 0 && elevated === false && (
        <div className="qzn-rp-note" data-testid="remote-health-elevation">
          <p>{t('partyRemote.health.elevation', "Les inputs partent bien, mais le système ignore ceux qui visent un jeu lancé en administrateur tant que Qu3nzo ne l'est pas.")}</p>
          <Button size="sm" variant="secondary" onClick={() => void relaunch()}>{t('partyRemote.health.relaunch', 'Relancer en administrateur')}</Button>
        </div>
      )}
    </div>
  );
}

// ---- audit ------------------------------------------------------------------------

function AuditSection({ party }: { party: Party }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<AuditEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = useCallback(() => {
    remotePlayApi.audit(party.id).then((rows) => { setEntries(auditFromRows(rows)); setError(null); }, (e) => setError(errorText(e)));
  }, [party.id]);
  useEffect(() => {
    if (open) load();
  }, [open, load]);
  return (
    <details className="qzn-rp-section qzn-rp-audit" data-testid="remote-audit" onToggle={(e) => setOpen((e.target as HTMLDetailsElement).open)}>
      <summary>{t('partyRemote.audit.title', 'Audit log (rétention 24 h)')}</summary>
      {open && (
        <>
          <div className="qzn-rp-row"><Button size="sm" variant="ghost" onClick={load}>{t('partyRemote.audit.refresh', 'Rafraîchir')}</Button></div>
          {error && <p className="qzn-rp-warn" role="alert" dir="auto">{error}</p>}
          {entries && !entries.length && <EmptyState title={t('partyRemote.audit.none', 'Aucune action enregistrée sur les dernières 24 h.')} />}
          {!!entries?.length && (
            <table className="qzn-rp-audit-table">
              <tbody>
                {entries.map((a) => (
                  <tr key={a.id} data-testid="remote-audit-entry" data-action={a.action}>
                    <td>{a.time}</td>
                    <td><bdi>{a.userPseudo ?? t('partyRemote.userNumber', 'user #{{id}}', { id: a.userId })}</bdi></td>
                    <td><bdi><code>{a.action}</code></bdi></td>
                    <td><bdi>{a.payloadKind ?? ''}</bdi></td>
                    <td dir="auto">{a.details ?? ''}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </details>
  );
}
