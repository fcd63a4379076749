// Settings › Jeux, the handles typed by the user (one per provider, Steam
// detectable from this PC's launcher and resolved to its 64-bit id on save)
// and the scan of the games installed on this PC.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { TOOLS_REPLY_DECODERS, type ToolsCommandTypes } from '../../generated/tools.records';
import { errorText, framework } from '../../shell/bridge';
import { typedCommandsOf } from '../../shell/bridge/calls';
import { Button, Input } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { socialLinksApi } from '../api';
import { profileGames } from '../profileGames';
import { chooseSteamAccount, emptyHandles, HANDLE_PROVIDERS, handlesFromRows, handlesToRows, isSteamId64, profileUrl, reduceSteamHandle, scanSummary, type HandleProvider, type Handles } from './gameHandles';

const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);
const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

export const gameScanApi = {
  accounts: () => tools.withToken('scan_game_accounts'),
  /** The 64-bit id of a Steam name, or null when Steam knows none. */
  resolveSteam: (handle: string) => tools.call('resolve_steam_id64', { handle }),
  installed: () => tools.withToken('scan_installed_games'),
};

/** The Steam field as saved: a 17-digit id as it is, anything else through
 *  the resolver, kept as typed when the resolver has no id for it. */
export async function steamForSave(typed: string): Promise<{ value: string; resolved: string | null }> {
  const v = reduceSteamHandle(typed);
  if (!v || isSteamId64(v)) return { value: v, resolved: null };
  try {
    const id = await gameScanApi.resolveSteam(v);
    const text = id?.trim() ?? '';
    return isSteamId64(text) ? { value: text, resolved: text } : { value: v, resolved: null };
  } catch {
    return { value: v, resolved: null };
  }
}

export function GameHandles() {
  const { t } = useTranslation();
  const [handles, setHandles] = useState<Handles>(emptyHandles);
  const [locked, setLocked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState<'detect' | 'save' | null>(null);
  const alive = useRef(true);
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    alive.current = true;
    if (token) {
      profileGames().list().then(
        // A field filled while the list loads (a Steam detection, a typed
        // handle) keeps its value over the saved one.
        (rows) => {
          if (!alive.current) return;
          const saved = handlesFromRows(rows);
          setHandles((h) => ({ ...saved, ...Object.fromEntries(Object.entries(h).filter(([, v]) => v !== '')) }));
        },
        () => alive.current && danger(t('gamesSettings.handles.loadFailed')),
      );
      socialLinksApi.list().then(
        (rows) => alive.current && setLocked(new Set(rows.map((l) => l.provider))),
        () => undefined,
      );
    }
    return () => {
      alive.current = false;
    };
  }, [token]);

  const set = (p: HandleProvider, v: string) => setHandles((h) => ({ ...h, [p]: v }));
  const detect = async () => {
    if (locked.has('steam')) return showToast({ variant: 'warning', title: t('gamesSettings.handles.steamLinked') });
    setBusy('detect');
    try {
      const found = chooseSteamAccount(await gameScanApi.accounts());
      if (!found) return showToast({ title: t('gamesSettings.handles.noneDetected') });
      if (alive.current) set('steam', found.value);
      showToast({ variant: 'success', title: t('gamesSettings.handles.detectedTitle'), description: t('gamesSettings.handles.detectedDesc', { name: found.name, id: found.id || '—' }) });
    } catch (e) {
      danger(t('gamesSettings.handles.failed'), errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  const save = async () => {
    setBusy('save');
    try {
      const steam = await steamForSave(handles.steam);
      const next = { ...handles, steam: steam.value };
      await profileGames().save(handlesToRows(next));
      if (alive.current) setHandles(next);
      showToast({ variant: 'success', title: t('gamesSettings.handles.savedTitle'), description: steam.resolved ? t('gamesSettings.handles.converted', { id: steam.resolved }) : undefined });
    } catch (e) {
      danger(t('gamesSettings.handles.failed'), errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  return (
    <section className="qzn-settings-card" data-testid="game-handles">
      <h3>{t('gamesSettings.handles.title')}</h3>
      <p className="qzn-profile-muted">{t('gamesSettings.handles.hint')}</p>
      <ul className="qzn-plain-list qzn-links">
        {HANDLE_PROVIDERS.map((p) => {
          const isLocked = locked.has(p.id);
          const url = profileUrl(p.id, handles[p.id]);
          return (
            <li key={p.id} className="qzn-settings-row" data-handle={p.id}>
              <Input label={p.label} value={handles[p.id]} maxLength={200} placeholder={p.hint} disabled={isLocked} onChange={(e) => set(p.id, e.target.value)} data-testid={`handle-${p.id}`} />
              {isLocked && <small className="qzn-profile-muted">{t('gamesSettings.handles.locked')}</small>}
              {url && (
                <Button size="sm" variant="ghost" onClick={() => void framework.openUrl(url)} data-testid={`handle-profile-${p.id}`}>{t('gamesSettings.handles.viewProfile')}</Button>
              )}
              {p.id === 'steam' && (
                <Button size="sm" variant="secondary" loading={busy === 'detect'} disabled={busy !== null} onClick={() => void detect()} data-testid="handle-detect">{t('gamesSettings.handles.detect')}</Button>
              )}
            </li>
          );
        })}
      </ul>
      <Button loading={busy === 'save'} disabled={busy !== null} onClick={() => void save()} data-testid="handles-save">{t('gamesSettings.handles.save')}</Button>
    </section>
  );
}

/** "Scanner": the launchers of this PC fill the library; the toast counts the
 *  games per launcher, then the group suggestions are read again. */
export function InstalledGames({ onScanned }: { onScanned(): void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const scan = async () => {
    setBusy(true);
    try {
      const { count, parts } = scanSummary(await gameScanApi.installed());
      showToast({ variant: 'success', title: t('gamesSettings.installed.scanned', { count, parts }) });
      onScanned();
    } catch (e) {
      danger(t('gamesSettings.installed.failed'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="qzn-settings-card" data-testid="installed-games">
      <h3>{t('gamesSettings.installed.title')}</h3>
      <p className="qzn-profile-muted">{t('gamesSettings.installed.hint')}</p>
      <Button loading={busy} onClick={() => void scan()} data-testid="installed-scan">{t('gamesSettings.installed.scan')}</Button>
    </section>
  );
}
