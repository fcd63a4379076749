// Settings › Jeux, the verified links: Steam signs in through the browser and
// comes back verified; the other providers stop at their authorisation
// address (or a marker while their client id is not configured). Below them,
// the official groups of the games recorded for the user, to join at once.
// The clip service is linked from a pasted profile address or id instead.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { Avatar, Button, Input } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { groupJoined } from '../groupJoins';
import { linkAccount } from '../linkers';
import { gameGroupsApi, socialLinksApi, type GameGroupMatch, type SocialLink } from '../api';
import { LINK_PROVIDERS, readOAuthStart } from '../security';
import { GameHandles, InstalledGames } from './GameHandles';
import './account.css';
import { formatDate } from '../../shell/i18n/time';

const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

/** The link date as a short local day, or the raw text when unreadable. */
function linkedDay(value: string | null, language: string) {
  if (!value) return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? value : formatDate(d, { day: 'numeric', month: 'short', year: 'numeric' }, language);
}

export function VerifiedLinks() {
  const { t, i18n } = useTranslation();
  const [links, setLinks] = useState<SocialLink[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);
  // After a reload the section may show before the session is restored: the
  // links are read once a session is there, and again for another account.
  const token = useAuthStore((s) => s.token);
  const load = async () => {
    if (!useAuthStore.getState().token) return;
    try {
      const rows = await socialLinksApi.list();
      if (alive.current) setLinks(rows);
    } catch (e) {
      if (alive.current) danger(t('gamesSettings.loadFailed'), errorText(e));
    }
  };
  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [token]);
  const run = async (provider: string, fn: () => Promise<void>) => {
    setBusy(provider);
    try {
      await fn();
    } catch (e) {
      danger(t('gamesSettings.failed'), errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  const connect = (provider: string, label: string) =>
    run(provider, async () => {
      if (provider === 'steam') {
        const link = await socialLinksApi.steamLogin();
        showToast({ variant: 'success', title: t('gamesSettings.steamLinkedTitle'), description: t('gamesSettings.steamLinkedDesc', { name: link?.external_username || link?.external_id || 'Steam' }) });
        await load();
        return;
      }
      const start = readOAuthStart(await socialLinksApi.oauthStart(provider));
      if (start.kind === 'preview') showToast({ variant: 'warning', title: t('gamesSettings.previewTitle'), description: t('gamesSettings.previewDesc', { provider: label }) });
      else if (start.kind === 'psn') showToast({ variant: 'warning', title: t('gamesSettings.psnTitle'), description: t('gamesSettings.psnDesc') });
      else if (start.kind === 'open') {
        await framework.openUrl(start.url);
        showToast({ title: t('gamesSettings.openedTitle'), description: label });
      } else danger(t('gamesSettings.failed'), label);
    });
  const unlink = (provider: string) =>
    run(provider, async () => {
      await socialLinksApi.unlink(provider);
      showToast({ variant: 'success', title: t('gamesSettings.unlinkedTitle') });
      await load();
    });
  return (
    <section className="qzn-settings-card" data-testid="verified-links">
      <h3>{t('gamesSettings.linksTitle')}</h3>
      <p className="qzn-profile-muted">{t('gamesSettings.linksHint')}</p>
      <ul className="qzn-plain-list qzn-links">
        {LINK_PROVIDERS.map((p) => {
          const link = links.find((l) => l.provider === p.id);
          return (
            <li key={p.id} className="qzn-settings-row" data-provider={p.id} data-linked={!!link}>
              {link?.avatar_url ? <Avatar src={link.avatar_url} name={link.external_username ?? p.label} size={28} /> : null}
              <strong>{p.label}</strong>
              {link ? (
                <>
                  <span data-testid="link-name">{link.external_username || link.external_id}</span>
                  {link.linked_at && <small className="qzn-profile-muted">{t('gamesSettings.linkedSince', { date: linkedDay(link.linked_at, i18n.language) })}</small>}
                  <Button size="sm" variant="ghost" loading={busy === p.id} disabled={busy !== null} onClick={() => unlink(p.id)}>{t('gamesSettings.unlink')}</Button>
                </>
              ) : (
                <>
                  {!p.working && <small className="qzn-chip" title={t('gamesSettings.soonTitle')}>{t('gamesSettings.soon')}</small>}
                  <Button size="sm" variant={p.working ? 'primary' : 'secondary'} loading={busy === p.id} disabled={busy !== null} onClick={() => connect(p.id, p.label)}>{t('gamesSettings.connect')}</Button>
                  {busy === 'steam' && p.id === 'steam' && <small className="qzn-profile-muted" role="status">{t('gamesSettings.waitingBrowser')}</small>}
                </>
              )}
            </li>
          );
        })}
        <MedalRow link={links.find((l) => l.provider === 'medal') ?? null} busy={busy} setBusy={setBusy} onUnlink={() => unlink('medal')} onLinked={load} />
      </ul>
    </section>
  );
}

/** The clip service: linked from the profile address or the id the user
 *  pastes (the back end checks the account has public clips); unlinked like
 *  the other providers. */
function MedalRow({ link, busy, setBusy, onUnlink, onLinked }: { link: SocialLink | null; busy: string | null; setBusy: (p: string | null) => void; onUnlink: () => void; onLinked: () => Promise<void> }) {
  const { t } = useTranslation();
  const [input, setInput] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const typed = input.trim();
    if (!typed) return danger(t('gamesSettings.failed'), t('gamesSettings.medal.inputMissing'));
    setBusy('medal');
    try {
      const linked = await linkAccount('medal', typed);
      setInput('');
      showToast({ variant: 'success', title: t('gamesSettings.medal.linkedTitle'), description: t('gamesSettings.medal.linkedDesc', { name: linked.externalUsername || linked.externalId }) });
      await onLinked();
    } catch (err) {
      danger(t('gamesSettings.failed'), errorText(err));
    } finally {
      setBusy(null);
    }
  };
  return (
    <li className="qzn-settings-row" style={{ flexWrap: 'wrap' }} data-provider="medal" data-linked={!!link} data-testid="medal-link">
      <strong>{t('gamesSettings.medal.title')}</strong>
      {link ? (
        <>
          <span data-testid="link-name">{link.external_username || link.external_id}</span>
          <Button size="sm" variant="ghost" loading={busy === 'medal'} disabled={busy !== null} onClick={onUnlink}>{t('gamesSettings.unlink')}</Button>
        </>
      ) : (
        <form style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, flexBasis: '100%' }} onSubmit={(e) => void submit(e)}>
          <Input value={input} maxLength={300} onChange={(e) => setInput(e.target.value)} placeholder={t('gamesSettings.medal.input')} aria-label={t('gamesSettings.medal.input')} />
          <Button type="submit" size="sm" loading={busy === 'medal'} disabled={busy !== null}>{t('gamesSettings.medal.connect')}</Button>
          <small className="qzn-profile-muted">{t('gamesSettings.medal.hint')}</small>
        </form>
      )}
    </li>
  );
}

/** The suggested groups: read once on opening (silent on failure, empty
 *  then). A group joined leaves the list with every game that matched it. */
export function SuggestedGroups() {
  const { t } = useTranslation();
  const [matches, setMatches] = useState<GameGroupMatch[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    void gameGroupsApi.suggestions().then((rows) => alive.current && setMatches(rows));
    return () => {
      alive.current = false;
    };
  }, []);
  const join = async (groupId: string) => {
    setBusy(groupId);
    try {
      await gameGroupsApi.join(groupId);
      groupJoined(groupId);
      showToast({ variant: 'success', title: t('gamesSettings.joinedTitle') });
      if (alive.current) setMatches((rows) => rows.filter((m) => m.group_id !== groupId));
    } catch (e) {
      danger(t('gamesSettings.joinFailed'), errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  if (matches.length === 0) return null;
  return (
    <section className="qzn-settings-card" data-testid="suggested-groups">
      <h3>{t('gamesSettings.suggestedTitle')}</h3>
      <p className="qzn-profile-muted">{t('gamesSettings.suggestedHint')}</p>
      <ul className="qzn-plain-list qzn-links">
        {matches.map((m) => (
          <li key={`${m.group_id}\n${m.user_game_id}\n${m.user_game_source}`} className="qzn-settings-row" data-group={m.group_id}>
            <Avatar src={m.group_icon} name={m.group_name} size={28} />
            <span className="qzn-suggested-group">
              <strong>{m.group_name}</strong>
              <small className="qzn-profile-muted">
                {t('gamesSettings.suggestedFor', { game: m.user_game_name || m.user_game_id })} · {t('gamesSettings.members', { count: m.member_count })}
              </small>
              {m.group_description && <small className="qzn-profile-muted">{m.group_description}</small>}
            </span>
            <Button size="sm" loading={busy === m.group_id} disabled={busy !== null} onClick={() => void join(m.group_id)}>{t('gamesSettings.join')}</Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The "Jeux" section: handles, verified links, installed games and the
 *  groups they suggest (read again after each scan). */
export function GamesSection() {
  const [scans, setScans] = useState(0);
  return (
    <div className="qzn-settings-section" data-testid="settings-games">
      <GameHandles />
      <VerifiedLinks />
      <InstalledGames onScanned={() => setScans((n) => n + 1)} />
      <SuggestedGroups key={scans} />
    </div>
  );
}
