import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Flame, QrCode, Search as SearchIcon, ShieldCheck } from 'lucide-react';
import { errorText, isNotAvailable } from '../../shell/bridge';
import { searchApi as groupsSearch } from '../../groups/api';
import { searchApi as socialSearch } from '../../social/api';
import { fr, minimalProfile, useProfilesStore } from '../../social';
import { Avatar, Dialog, FlagImage, resolveAvatarUrl, resolveGroupIconUrl, Spinner, StyledUserName, TierChip, TierMark } from '../../shell/kit';
import { initials } from '../../shell/kit/display';
import { useGroupsStore } from '../../groups';
import { useNavigationStore, type NavTab } from '../../shell/stores/navigation';
import { useIsStaff } from '../../accounts';
import { BOTTOM_NAV, SCOPES } from './navModel';
import {
  compactCount, footerQuery, incompleteReason, isEmptyResults, matchSettings, matchTargets, useDebouncedSearch, type GlobalGroup, type GlobalResults, type GlobalUser, type NavTarget,
} from '../../shell/layout/search';
import '../../shell/layout/search.css';

const texts = fr.search;

/** Banners from the back end are drawn only from web or inline addresses. */
const picture = (url: string | null | undefined) => (url && /^(https?:\/\/|data:image\/)/i.test(url) ? url : null);
const bannerStyle = (url: string | null | undefined) => {
  const u = picture(url);
  return u ? { backgroundImage: `linear-gradient(90deg, var(--color-bg) 35%, transparent), url("${u.replace(/"/g, '%22')}")` } : undefined;
};

function PlayerCard({ user, onPick }: { user: GlobalUser; onPick: () => void }) {
  const shown = (user.nickname ?? '').trim() || user.username;
  return (
    <button type="button" className="qzn-search-card" style={bannerStyle(user.banner_url)} onClick={onPick} data-testid="search-user">
      <Avatar src={resolveAvatarUrl(user.avatar_url)} name={user.username} size="sm" status={user.status !== 'offline' ? 'online' : null} />
      <span className="qzn-search-card-text">
        <span className="qzn-search-card-title">
          <StyledUserName nickname={user.nickname} username={user.username} style={user.username_style} />
          <TierMark tier={user.tier} size={12} />
        </span>
        <small>{[shown !== user.username ? `@${user.username}` : null, user.city].filter(Boolean).join(' · ')}</small>
      </span>
      <TierChip tier={user.tier} />
    </button>
  );
}

function GroupCard({ group, onPick }: { group: GlobalGroup; onPick: () => void }) {
  const { t } = useTranslation();
  const icon = resolveGroupIconUrl(group.icon_url);
  // A short text icon is an emoji chosen by the group.
  const emoji = !icon && group.icon_url?.trim() ? group.icon_url.trim() : null;
  return (
    <button type="button" className="qzn-search-card" style={bannerStyle(group.banner_url)} onClick={onPick}>
      <span className="qzn-search-avatar square">{icon ? <img src={icon} alt="" /> : emoji ?? initials(group.name)}</span>
      <span className="qzn-search-card-text">
        <span className="qzn-search-card-title">
          {group.name}
          {group.is_official && (
            <span className="qzn-search-official" title={t('search.official', texts.official)}>
              <ShieldCheck size={13} aria-label={t('search.official', texts.official)} />
            </span>
          )}
        </span>
        <small>{t('search.members', texts.members, { n: compactCount(group.member_count) })}</small>
      </span>
    </button>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h4>{title}</h4>
      {children}
    </section>
  );
}

function Results({ results, clear }: { results: GlobalResults; clear: () => void }) {
  const { t } = useTranslation();
  const nav = useNavigationStore((s) => s.actions);
  const postCount = (n: number) => t('search.posts_count', texts.posts_count, { n: compactCount(n) });

  const pickUser = (u: GlobalUser) => {
    const profiles = useProfilesStore.getState();
    const id = String(u.user_id);
    if (!profiles.profilesById[id]) {
      profiles.actions.setProfile({
        ...minimalProfile(id, u.username),
        nickname: (u.nickname ?? '').trim() || u.username,
        avatarUrl: u.avatar_url ?? '',
        bannerUrl: u.banner_url ?? '',
        city: u.city ?? '',
      });
    }
    profiles.actions.openModal(id);
    clear();
  };
  const pickGroup = (g: GlobalGroup) => {
    useGroupsStore.getState().actions.setActiveGroup(String(g.id));
    nav.setNavTab('groupes');
    clear();
  };

  return (
    <>
      {results.users.length > 0 && (
        <Section title={t('search.players', texts.players)}>
          {results.users.map((u) => <PlayerCard key={String(u.user_id)} user={u} onPick={() => pickUser(u)} />)}
        </Section>
      )}
      {results.groups.length > 0 && (
        <Section title={t('search.groups', texts.groups)}>
          {results.groups.map((g) => <GroupCard key={String(g.id)} group={g} onPick={() => pickGroup(g)} />)}
        </Section>
      )}
      {results.tags.length > 0 && (
        <Section title={t('search.hashtags', texts.hashtags)}>
          {results.tags.map((tag) => {
            const name = `#${tag.tag.replace(/^#/, '')}`;
            return (
              <button key={tag.tag} type="button" className="qzn-search-row" onClick={() => nav.setSearchQuery(name)}>
                <strong>{name}</strong>
                <small>{postCount(tag.post_count)}</small>
                {tag.hot && (
                  <span className="qzn-search-hot">
                    <Flame size={12} /> {t('search.hot', texts.hot)}
                  </span>
                )}
              </button>
            );
          })}
        </Section>
      )}
      {results.cities.length > 0 && (
        <Section title={t('search.cities', texts.cities)}>
          {results.cities.map((c) => (
            <button key={`${c.name}-${c.country ?? ''}`} type="button" className="qzn-search-row" onClick={() => nav.selectCity(c.name)}>
              <FlagImage country={c.country} size={18} />
              <strong>{c.name}</strong>
              <small>{[c.country, postCount(c.post_count)].filter(Boolean).join(' · ')}</small>
            </button>
          ))}
        </Section>
      )}
      {results.countries.length > 0 && (
        <Section title={t('search.countries', texts.countries)}>
          {results.countries.map((c) => (
            <button key={c.name} type="button" className="qzn-search-row" onClick={() => nav.selectCountry(c.name)}>
              <FlagImage country={c.name} size={18} />
              <strong>{c.name}</strong>
              <small>{postCount(c.post_count)}</small>
            </button>
          ))}
        </Section>
      )}
      {results.posts.length > 0 && (
        <Section title={t('search.posts', texts.posts)}>
          {results.posts.map((p) => (
            <div key={String(p.id)} className="qzn-search-post">
              <Avatar src={resolveAvatarUrl(p.avatar_url)} name={p.username} size="sm" />
              <div>
                <p>{p.body}</p>
                <small>{[p.username, p.game, p.city].filter(Boolean).join(' · ')}</small>
              </div>
            </div>
          ))}
        </Section>
      )}
    </>
  );
}

/** Says that some lists were cut short, and why: they may miss older rows. */
function IncompleteNote({ reason }: { reason: 'indexing' | 'short_text' | null }) {
  const { t } = useTranslation();
  if (!reason) return null;
  return (
    <p className="qzn-muted" data-testid="search-incomplete">
      {reason === 'short_text'
        ? t('search.incompleteShortText', texts.incompleteShortText)
        : t('search.incompleteIndexing', texts.incompleteIndexing)}
    </p>
  );
}

const searchGlobal = (query: string) => groupsSearch.global(query, 8);

export function SearchField() {
  const { t } = useTranslation();
  const query = useNavigationStore((s) => s.searchQuery);
  const nav = useNavigationStore((s) => s.actions);
  const box = useRef<HTMLDivElement>(null);
  const q = query.trim();
  const { data: results, error, loading } = useDebouncedSearch(q, 220, searchGlobal);
  const clear = useCallback(() => nav.setSearchQuery(''), [nav]);

  // A press outside the dropdown closes it; the field itself keeps it open.
  useEffect(() => {
    if (!q) return;
    const onDown = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) clear();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [q, clear]);

  return (
    <div className="qzn-search" ref={box}>
      <SearchIcon size={14} />
      <input
        aria-label={t('topbar.searchAria', 'Recherche globale')}
        placeholder={t('topbar.searchPlaceholder', 'Joueurs, groupes, tags, lieux…')}
        value={query}
        onChange={(e) => nav.setSearchQuery(e.target.value)}
        onKeyDown={(e) => e.key === 'Escape' && clear()}
        data-testid="search-input"
      />
      {q && (
        <div className="qzn-search-dropdown" data-testid="search-dropdown">
          {loading ? (
            <p className="qzn-muted">{t('search.loading', texts.loading)}</p>
          ) : error && isNotAvailable(error) ? (
            // A search this client does not offer yet reads as no results.
            <p className="qzn-muted">{t('search.noResults', texts.noResults, { query: q })}</p>
          ) : error ? (
            <p className="qzn-danger">{t('search.error', texts.error, { error: errorText(error) })}</p>
          ) : results && isEmptyResults(results) ? (
            <p className="qzn-muted">{t('search.noResults', texts.noResults, { query: q })}</p>
          ) : results ? (
            <Results results={results} clear={clear} />
          ) : null}
          {!loading && !error && results && <IncompleteNote reason={incompleteReason(results)} />}
          <footer data-testid="search-footer">
            {footerQuery(q, (query) => t('search.quoted', '« {{query}} »', { query }))} <kbd>Esc</kbd>
            {t('search.toClose', texts.toClose)}
          </footer>
        </div>
      )}
    </div>
  );
}

const universalSearch = (query: string) => socialSearch.universal(query, 5);

/** The scopes and tabs the palette finds by name, in the interface's language. */
function useNavTargets(): NavTarget[] {
  const { t } = useTranslation();
  const isStaff = useIsStaff();
  const scopes = SCOPES.filter((sc) => !sc.staffOnly || isStaff).map<NavTarget>((sc) => ({
    id: sc.id, kind: 'scope', french: sc.label, label: t(`scope.${sc.id}`, sc.label), hint: t(`scope.${sc.id}_hint`, sc.hint),
  }));
  const tabs: NavTarget[] = [
    ...BOTTOM_NAV.filter((b) => b.id !== 'globe' && b.id !== 'create').map<NavTarget>((b) => ({ id: b.id, kind: 'tab', french: b.label, label: t(`bottomNav.${b.id}`, b.label) })),
    { id: 'notifs', kind: 'tab', french: 'Notifications', label: t('layout.notifsTab', 'Notifications') },
    { id: 'profile', kind: 'tab', french: 'Profil', label: t('layout.profileTab', 'Profil') },
    { id: 'settings', kind: 'tab', french: 'Paramètres', label: t('topbar.settings', 'Paramètres') },
  ];
  return [...scopes, ...tabs];
}

export function SearchPalette({ open, onClose, onScanQr }: { open: boolean; onClose: () => void; onScanQr?: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const nav = useNavigationStore((s) => s.actions);
  const input = useRef<HTMLInputElement>(null);
  const query = text.trim();
  const { data, error, loading } = useDebouncedSearch(query, 200, universalSearch);

  useEffect(() => {
    if (open) {
      const timer = setTimeout(() => input.current?.focus(), 30);
      return () => clearTimeout(timer);
    }
    setText('');
  }, [open]);

  // A search that failed says why, never that nothing was found; the places
  // and settings it matched by name still show, and the AI companion is
  // still offered. A search this client does not offer yet reads as no
  // results.
  const failure = error != null && !isNotAvailable(error) ? errorText(error) : null;
  const results = data ?? { users: [], groups: [], parties: [], posts: [] };
  const settings = matchSettings(text, (e) => t(`search.settingsEntries.${e.tab}`, e.label));
  const places = matchTargets(text, useNavTargets());
  const go = (fn: () => void) => {
    fn();
    onClose();
  };
  const openTarget = (target: NavTarget) => (target.kind === 'scope' ? nav.setScope(target.id) : openTab(target.id));
  const openTab = (tab: string) => {
    nav.closeSettings();
    nav.closeMainView();
    if (tab === 'settings') nav.openSettings();
    else nav.setNavTab(tab as NavTab);
  };
  const { users, groups, parties, posts } = results;
  const nothing = !!query && !loading && users.length + groups.length + parties.length + posts.length + settings.length + places.length === 0;
  const heading = (key: keyof typeof texts, n: number) => `${t(`search.${key}`, texts[key])} (${n})`;

  return (
    <Dialog open={open} onClose={onClose} title={t('search.paletteTitle', texts.paletteTitle)}>
      <input ref={input} className="qzn-input" value={text} onChange={(e) => setText(e.target.value)} placeholder={t('search.palettePlaceholder', texts.palettePlaceholder)} data-testid="palette-input" />
      {loading && <Spinner />}
      {failure !== null && <p className="qzn-danger" role="alert" data-testid="palette-failure">{t('search.error', texts.error, { error: failure })}</p>}
      {users.length > 0 && <section><h4>{heading('profiles', users.length)}</h4>{users.map((u) => <button key={String(u.user_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{u.pseudo}{u.city ? ` · ${u.city}` : ''}</button>)}</section>}
      {groups.length > 0 && <section><h4>{heading('groups', groups.length)}</h4>{groups.map((g) => <button key={String(g.group_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{g.name}</button>)}</section>}
      {parties.length > 0 && <section><h4>{heading('parties', parties.length)}</h4>{parties.map((p) => <button key={String(p.party_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{p.title}</button>)}</section>}
      {posts.length > 0 && <section><h4>{heading('posts', posts.length)}</h4>{posts.map((p) => <button key={String(p.post_id)} type="button" onClick={() => go(() => nav.setScope('forum'))}>{p.username} · {p.body}</button>)}</section>}
      {places.length > 0 && (
        <section data-testid="palette-places">
          <h4>{`${t('search.navigation', 'Navigation')} (${places.length})`}</h4>
          {places.map((p) => (
            <button key={`${p.kind}-${p.id}`} type="button" data-target={p.id} onClick={() => go(() => openTarget(p))}>
              {p.label}
              {p.hint ? <small> · {p.hint}</small> : null}
            </button>
          ))}
        </section>
      )}
      {settings.length > 0 && <section><h4>{heading('settings', settings.length)}</h4>{settings.map((s) => <button key={s.key} type="button" data-settings={s.tab} onClick={() => go(() => nav.openSettings(s.tab))}>{t(`search.settingsEntries.${s.tab}`, s.label)}</button>)}</section>}
      {!loading && data && <IncompleteNote reason={incompleteReason(data)} />}
      {nothing && (
        <div className="qzn-empty">
          {failure === null && <p>{t('search.noResults', texts.noResults, { query: text })}</p>}
          <button type="button" className="qzn-link" onClick={() => go(() => nav.setScope('ai'))}>{t('search.askAi', texts.askAi)}</button>
        </div>
      )}
      {!text && (
        <>
          <p className="qzn-muted">{t('search.typeToSearch', texts.typeToSearch)}<kbd>Esc</kbd>{t('search.toClose', texts.toClose)}</p>
          <button type="button" className="qzn-btn qzn-btn-secondary qzn-btn-sm" onClick={() => go(() => onScanQr?.())}>
            <QrCode size={14} /> {t('search.scanQr', texts.scanQr)}
          </button>
        </>
      )}
    </Dialog>
  );
}
