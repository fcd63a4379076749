import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Search as SearchIcon } from 'lucide-react';
import { errorText, invoke } from '../bridge';
import { Dialog, Spinner } from '../kit';
import { useGroupsStore } from '../stores/groups';
import { useNavigationStore } from '../stores/navigation';
import { minimalProfile, useProfilesStore } from '../stores/profiles';
import { compactCount, debouncer, footerQuery, isEmptyResults, matchSettings, normaliseGlobalResults, type GlobalResults } from './search';

export function SearchField() {
  const { t } = useTranslation();
  const query = useNavigationStore((s) => s.searchQuery);
  const nav = useNavigationStore((s) => s.actions);
  const [results, setResults] = useState<GlobalResults | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const debounce = useMemo(() => debouncer(220), []);
  const box = useRef<HTMLDivElement>(null);
  const q = query.trim();

  useEffect(() => {
    if (!q) {
      debounce.cancel();
      setResults(null);
      setError(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    debounce.run(() => {
      invoke('search_global', { query: q, limit: 8 }).then(
        (raw) => { setResults(normaliseGlobalResults(raw)); setError(null); setLoading(false); },
        (e) => { setError(errorText(e)); setLoading(false); },
      );
    });
  }, [q, debounce]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) nav.setSearchQuery('');
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [nav]);

  return (
    <div className="qzn-search" ref={box}>
      <SearchIcon size={14} />
      <input
        aria-label={t('topbar.searchAria', 'Recherche globale')}
        placeholder={t('topbar.searchPlaceholder', 'Joueurs, groupes, tags, lieux…')}
        value={query}
        onChange={(e) => nav.setSearchQuery(e.target.value)}
        onKeyDown={(e) => e.key === 'Escape' && nav.setSearchQuery('')}
        data-testid="search-input"
      />
      {q && (
        <div className="qzn-search-dropdown" data-testid="search-dropdown">
          {loading ? (
            <p className="qzn-muted">Recherche en cours…</p>
          ) : error ? (
            <p className="qzn-danger">Erreur de recherche : {error}</p>
          ) : results && isEmptyResults(results) ? (
            <p className="qzn-muted">Aucun résultat pour « {q} »</p>
          ) : results ? (
            <>
              {results.users.length > 0 && (
                <section><h4>Joueurs</h4>
                  {results.users.map((u) => (
                    <button key={String(u.user_id)} type="button" onClick={() => {
                      const profiles = useProfilesStore.getState();
                      const id = String(u.user_id);
                      if (!profiles.profilesById[id]) profiles.actions.setProfile({ ...minimalProfile(id, u.username), nickname: u.nickname || u.username, avatarUrl: u.avatar_url ?? '', city: u.city ?? '' });
                      profiles.actions.openModal(id);
                      nav.setSearchQuery('');
                    }}>{u.nickname || u.username}{u.nickname && u.nickname !== u.username ? ` @${u.username}` : ''}</button>
                  ))}
                </section>
              )}
              {results.groups.length > 0 && (
                <section><h4>Groupes</h4>
                  {results.groups.map((g) => (
                    <button key={String(g.id)} type="button" onClick={() => { useGroupsStore.getState().actions.setActiveGroup(String(g.id)); nav.setNavTab('groupes'); nav.setSearchQuery(''); }}>
                      {g.name} · {g.member_count ?? 0} membre(s)
                    </button>
                  ))}
                </section>
              )}
              {results.tags.length > 0 && (
                <section><h4>Hashtags</h4>
                  {results.tags.map((tag) => (
                    <button key={tag.tag} type="button" onClick={() => nav.setSearchQuery(tag.tag.startsWith('#') ? tag.tag : `#${tag.tag}`)}>
                      #{tag.tag.replace(/^#/, '')} · {compactCount(tag.post_count)} {tag.hot ? 'Hot' : ''}
                    </button>
                  ))}
                </section>
              )}
              {results.cities.length > 0 && (
                <section><h4>Villes</h4>
                  {results.cities.map((c) => <button key={c.name} type="button" onClick={() => nav.selectCity(c.name)}>{c.name} · {c.country} · {compactCount(c.post_count)}</button>)}
                </section>
              )}
              {results.countries.length > 0 && (
                <section><h4>Pays</h4>
                  {results.countries.map((c) => <button key={c.name} type="button" onClick={() => nav.selectCountry(c.name)}>{c.name} · {compactCount(c.post_count)}</button>)}
                </section>
              )}
              {results.posts.length > 0 && (
                <section><h4>Posts</h4>
                  {results.posts.map((p) => <div key={String(p.id)} className="qzn-search-post"><p>{p.body}</p><small>{[p.username, p.game, p.city].filter(Boolean).join(' · ')}</small></div>)}
                </section>
              )}
            </>
          ) : null}
          <footer>{footerQuery(q)} <kbd>Esc</kbd> pour fermer</footer>
        </div>
      )}
    </div>
  );
}

interface UniversalResults {
  users: { user_id: string | number; pseudo: string }[];
  groups: { group_id: string | number; name: string }[];
  parties: { party_id: string | number; title: string }[];
  posts: { post_id: string | number; username: string; body: string }[];
}

export function SearchPalette({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [text, setText] = useState('');
  const [results, setResults] = useState<UniversalResults | null>(null);
  const [loading, setLoading] = useState(false);
  const debounce = useMemo(() => debouncer(200), []);
  const nav = useNavigationStore((s) => s.actions);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) {
      const t = setTimeout(() => input.current?.focus(), 30);
      return () => clearTimeout(t);
    }
    setText('');
    setResults(null);
  }, [open]);

  useEffect(() => {
    if (!text.trim()) {
      debounce.cancel();
      setResults(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    debounce.run(() => {
      invoke<UniversalResults>('universal_search', { query: text.trim(), limit: 5 }).then(
        (r) => { setResults(r); setLoading(false); },
        () => { setResults(null); setLoading(false); },
      );
    });
  }, [text, debounce]);

  const settings = matchSettings(text);
  const go = (fn: () => void) => { fn(); onClose(); };
  const arr = <T,>(v: T[] | undefined) => (Array.isArray(v) ? v : []);
  const users = arr(results?.users), groups = arr(results?.groups), parties = arr(results?.parties), posts = arr(results?.posts);
  const nothing = !!text && !loading && users.length + groups.length + parties.length + posts.length + settings.length === 0;

  return (
    <Dialog open={open} onClose={onClose} title="Recherche">
      <input ref={input} className="qzn-input" value={text} onChange={(e) => setText(e.target.value)} placeholder="Chercher partout — Profils, Groupes, Parties, Posts, Settings…" data-testid="palette-input" />
      {loading && <Spinner />}
      {users.length > 0 && <section><h4>Profils ({users.length})</h4>{users.map((u) => <button key={String(u.user_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{u.pseudo}</button>)}</section>}
      {groups.length > 0 && <section><h4>Groupes ({groups.length})</h4>{groups.map((g) => <button key={String(g.group_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{g.name}</button>)}</section>}
      {parties.length > 0 && <section><h4>Parties ({parties.length})</h4>{parties.map((p) => <button key={String(p.party_id)} type="button" onClick={() => go(() => nav.setScope('discover'))}>{p.title}</button>)}</section>}
      {posts.length > 0 && <section><h4>Posts ({posts.length})</h4>{posts.map((p) => <button key={String(p.post_id)} type="button" onClick={() => go(() => nav.setScope('forum'))}>{p.body}</button>)}</section>}
      {settings.length > 0 && <section><h4>Settings ({settings.length})</h4>{settings.map((s) => <button key={s.key} type="button" onClick={() => go(() => nav.openSettings())}>{s.label}</button>)}</section>}
      {nothing && (
        <div className="qzn-empty">
          <p>Aucun résultat pour « {text} »</p>
          <button type="button" className="qzn-link" onClick={() => go(() => nav.setScope('ai'))}>Demander à l'IA Companion</button>
        </div>
      )}
      {!text && <p className="qzn-muted">Tape pour chercher · <kbd>Esc</kbd> pour fermer</p>}
    </Dialog>
  );
}
