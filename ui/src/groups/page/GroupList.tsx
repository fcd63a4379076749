// The left column of the groups screen: the user's groups and the public
// ones, in three scopes, with search, favourites, paging, the voice rooms to
// rejoin, and the dialogs and context menu that act on a group.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Crown, Gamepad2, Plus, Search, ShieldCheck, Star, Ticket } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState, Spinner, Tabs, resolveGroupIconUrl } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { useShownAgain } from '../../shell/screenShown';
import { invalidate, read, write } from '../../shell/swrCache';
import { showToast } from '../../shell/toasts';
import { useReloadWhenBack } from '../../shell/usePolling';
import { usePermissionsStore } from '../../accounts';
import { groupsApi, type GroupSummaryRecord } from '../api';
import { deleteNameMatches, emojiIcon, iconLetters, rowToGroup, rowsOfScope, scopeOfRole, type GroupRow, type ListScope } from '../logic';
import { useGroupsStore } from '../stores/groups';
import { LIST_SCOPE_KEY, useGroupFavoritesStore, useRecentVoiceStore } from '../stores/lists';
import { AskTextDialog, CreateGroupDialog, JoinGroupDialog, OfficialGameDialog, PreviewDialog } from './dialogs';


export function GroupIcon({ name, icon, size = 'md' }: { name: string; icon: string | null; size?: 'md' | 'lg' }) {
  const emoji = emojiIcon(icon);
  const url = emoji ? null : resolveGroupIconUrl(icon);
  return <span className={`qzn-group-icon qzn-group-icon-${size}`} aria-hidden="true">{url ? <img src={url} alt="" /> : emoji ?? iconLetters(name)}</span>;
}

const readScope = (): ListScope => {
  try {
    const v = localStorage.getItem(LIST_SCOPE_KEY);
    return v === 'mine' || v === 'joined' || v === 'public' ? v : 'mine';
  } catch {
    return 'mine';
  }
};

function GroupMenu({ row, at, onClose, onChanged, onAsk }: {
  row: GroupRow; at: { x: number; y: number }; onClose: () => void; onChanged: () => void;
  onAsk: (kind: 'delete' | 'transfer' | 'game', row: GroupRow) => void;
}) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const tier = usePermissionsStore((s) => s.tier);
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>('button')?.focus();
    const onDown = (e: MouseEvent) => !ref.current?.contains(e.target as Node) && onClose();
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  const select = () => useGroupsStore.getState().actions.setActiveGroup(row.id);
  const act = (fn: () => unknown) => () => {
    onClose();
    void fn();
  };
  const staffChange = async (question: string, run: () => Promise<unknown>, done: string) => {
    if (!(await askConfirmation(question, { title: row.name, kind: 'warning' }))) return;
    try {
      await run();
      showToast({ variant: 'success', title: done });
      onChanged();
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupList.refused', 'Action refusée'), description: errorText(e), durationMs: 3200, userError: true });
    }
  };
  const copyId = async () => {
    try {
      await navigator.clipboard.writeText(row.id);
      showToast({ variant: 'success', title: t('groupList.idCopied', 'ID groupe copié'), durationMs: 1500 });
    } catch {
      showToast({ variant: 'danger', title: t('groupList.copyFailed', 'Copie impossible'), userError: true });
    }
  };
  const manager = row.role === 'owner' || row.role === 'admin';
  const platformOwner = tier === 'owner';
  const left = Math.max(8, Math.min(at.x, window.innerWidth - 268));
  const top = Math.max(8, Math.min(at.y, window.innerHeight - 268));
  return (
    <div ref={ref} role="menu" className="qzn-menu qzn-group-menu" style={{ left, top }} data-testid="group-menu">
      <button role="menuitem" type="button" onClick={act(select)}>{t('groupList.menu.open', 'Ouvrir le groupe')}</button>
      <button role="menuitem" type="button" onClick={act(copyId)}>{t('groupList.menu.copyId', "Copier l'ID du groupe")}</button>
      {manager && <button role="menuitem" type="button" onClick={act(select)}>{t('groupList.menu.settings', 'Paramètres du groupe')}</button>}
      {row.role === 'owner' && <button role="menuitem" type="button" onClick={act(() => onAsk('transfer', row))}>{t('groupList.menu.transfer', 'Transférer la propriété…')}</button>}
      {(manager || platformOwner) && <button role="menuitem" type="button" className="danger" onClick={act(() => onAsk('delete', row))}>{t('groupList.menu.delete', 'Supprimer le groupe…')}</button>}
      {platformOwner && (
        <>
          <hr />
          <button role="menuitem" type="button" onClick={act(() => staffChange(row.isOfficial ? t('groupList.menu.unofficialAsk', 'Retirer le statut officiel ?') : t('groupList.menu.officialAsk', 'Marquer ce groupe comme officiel Qu3nzo ?'), () => groupsApi.setOfficial(row.id, !row.isOfficial), t('groupList.menu.updated', 'Groupe mis à jour')))}>
            {row.isOfficial ? t('groupList.menu.unofficial', 'Retirer le statut officiel') : t('groupList.menu.official', 'Marquer comme officiel Qu3nzo')}
          </button>
          {row.kind === 'game' ? (
            <button role="menuitem" type="button" onClick={act(() => staffChange(t('groupList.menu.ungameAsk', 'Retirer le statut jeu ?'), () => groupsApi.setAsGame(row.id, false, null), t('groupList.menu.ungameDone', 'Statut jeu retiré')))}>{t('groupList.menu.ungame', 'Retirer le statut jeu')}</button>
          ) : (
            <button role="menuitem" type="button" onClick={act(() => onAsk('game', row))}>{t('groupList.menu.setGame', 'Définir comme jeu')}</button>
          )}
          {!row.isOfficial && (
            <button role="menuitem" type="button" onClick={act(() => staffChange(t('groupList.menu.toQuenzoAsk', 'Transférer la propriété de ce groupe à Qu3nzo ?'), () => groupsApi.quenzoTakeOwnership(row.id), t('groupList.menu.toQuenzoDone', 'Groupe transféré à Qu3nzo')))}>{t('groupList.menu.toQuenzo', 'Transférer la propriété à Qu3nzo')}</button>
          )}
        </>
      )}
      <small className="qzn-menu-label">
        {t('groupList.menu.status', 'Statut : {{status}}', { status: row.isOfficial ? t('groupList.menu.statusOfficial', 'Officiel Qu3nzo') : t('groupList.menu.statusCommunity', 'Communautaire') })}
        {row.role !== 'guest' ? t('groupList.menu.yourRole', ' · ton rôle : {{role}}', { role: t(`memberMenu.role.${row.role}`, row.role) }) : ''}
      </small>
    </div>
  );
}

/** The default game slug of a group name: lower case, runs of blanks and
 *  colons as "-", anything outside a-z, 0-9, "-" and "_" dropped. */
export const gameSlugOf = (name: string) => name.toLowerCase().replace(/[\s:]+/g, '-').replace(/[^a-z0-9_-]/g, '');

export function GroupList() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const revision = useGroupsStore((s) => s.groupsRevision);
  const activeId = useGroupsStore((s) => s.activeGroupId);
  const favourites = useGroupFavoritesStore((s) => s.favorites);
  const toggleFavourite = useGroupFavoritesStore((s) => s.toggle);
  const recentVoice = useRecentVoiceStore((s) => s.recent);
  const staffRole = usePermissionsStore((s) => s.staffRole);
  const [scope, setScopeState] = useState<ListScope>(readScope);
  const [search, setSearch] = useState('');
  const [mine, setMine] = useState<GroupRow[]>([]);
  const [publicRows, setPublicRows] = useState<GroupRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [refreshTick, setRefreshTick] = useState(0);
  const [dialog, setDialog] = useState<'create' | 'join' | 'official' | null>(null);
  const [previewId, setPreviewId] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ row: GroupRow; at: { x: number; y: number } } | null>(null);
  const [ask, setAsk] = useState<{ kind: 'delete' | 'transfer' | 'game'; row: GroupRow } | null>(null);
  const [voiceOk, setVoiceOk] = useState<Record<string, string[]>>({});

  const setScope = (s: ListScope) => {
    setScopeState(s);
    try {
      localStorage.setItem(LIST_SCOPE_KEY, s);
    } catch {
      /* the scope is only a convenience */
    }
  };
  const refresh = useCallback(() => {
    if (token) {
      invalidate(`groups:my:${token}`);
      invalidate(`groups:public:${token}:`, true);
    }
    setRefreshTick((n) => n + 1);
  }, [token]);

  // The groups screen shown again reloads them too: their member counts
  // may have changed while another screen covered it.
  useShownAgain(refresh);
  // A list that failed while the client or its database could not be
  // reached loads again as soon as calls answer again.
  useReloadWhenBack(refresh, !!error);

  // Any change of the store's revision (a join, a creation, a deletion
  // elsewhere) reloads both lists.
  const firstRevision = useRef(revision);
  useEffect(() => {
    if (revision !== firstRevision.current) refresh();
  }, [revision, refresh]);

  // The user's groups.
  useEffect(() => {
    if (!token) return;
    const key = `groups:my:${token}`;
    let live = true;
    const apply = (rows: GroupSummaryRecord[]) => {
      const list = rows.map(rowToGroup);
      setMine(list);
      const st = useGroupsStore.getState();
      const active = st.activeGroupId ? st.groups.find((g) => g.id === st.activeGroupId) : null;
      st.actions.setGroups(active && !list.some((g) => g.id === active.id) ? [...list, active] : list);
    };
    const cached = read<GroupSummaryRecord[]>(key);
    if (cached !== undefined) apply(cached);
    else setLoading(true);
    groupsApi.myList().then(
      (rows) => {
        if (!live) return;
        write(key, rows);
        apply(rows);
        setError(null);
        setLoading(false);
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [token, refreshTick]);

  // Public groups, debounced while typing.
  useEffect(() => {
    if (!token || scope !== 'public') return;
    const q = search.trim();
    const key = `groups:public:${token}:${q.toLowerCase()}`;
    const cached = read<GroupRow[]>(key);
    setPublicRows(cached ?? []);
    let live = true;
    const run = () =>
      groupsApi.browsePublic(q || null, 50).then(
        (rows) => {
          if (!live) return;
          const list = rows.map(rowToGroup);
          write(key, list);
          setPublicRows(list);
          setError(null);
        },
        (e) => {
          if (!live) return;
          if (cached === undefined) {
            setPublicRows([]);
            setError(errorText(e));
          }
        },
      );
    const timer = q ? setTimeout(run, 250) : (run(), null);
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
  }, [token, scope, search, refreshTick]);

  // Opening a group of one's own moves to its scope, once per opened group
  // (a group just joined is found when the list comes back).
  const scopedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!activeId || scopedFor.current === activeId) return;
    const row = mine.find((r) => r.id === activeId);
    if (!row) return;
    scopedFor.current = activeId;
    setScope(scopeOfRole(row.role));
  }, [activeId, mine]);

  // Voice rooms to rejoin: only those still voice channels of a group of the user.
  const myIds = useMemo(() => new Set(mine.map((r) => r.id)), [mine]);
  const recentHere = recentVoice.filter((r) => myIds.has(r.groupId));
  useEffect(() => {
    const groups = [...new Set(recentHere.map((r) => r.groupId))];
    if (!groups.length) return;
    let live = true;
    void Promise.all(groups.map(async (g) => [g, (await groupsApi.channels(g)).filter((c) => c.type === 'voice').map((c) => String(c.id))] as const)).then((pairs) => {
      if (live) setVoiceOk(Object.fromEntries(pairs));
    });
    return () => {
      live = false;
    };
  }, [recentHere.map((r) => r.channelId).join(',')]);

  const rows = useMemo(() => rowsOfScope(scope === 'public' ? publicRows : mine, scope, search, favourites), [scope, publicRows, mine, search, favourites]);
  const pager = usePager(rows.length, `${scope}|${search}`);
  const shown = rows.slice(pager.start, pager.end);

  const onAskSubmit = async (value: string) => {
    if (!ask) return;
    const { kind, row } = ask;
    try {
      if (kind === 'delete') {
        if (!deleteNameMatches(value, row.name)) {
          showToast({ variant: 'danger', title: t('groupList.ask.deleteCancelled', 'Suppression annulée'), description: t('groupList.ask.nameMismatch', 'Le nom ne correspond pas.'), userError: true });
          setAsk(null);
          return;
        }
        await groupsApi.remove(row.id, value.trim());
        useGroupsStore.getState().actions.removeGroup(row.id);
        showToast({ variant: 'success', title: t('groupList.ask.deleted', 'Groupe supprimé') });
      } else if (kind === 'transfer') {
        const name = value.trim();
        if (!name) return;
        if (!(await askConfirmation(t('groupList.ask.transferConfirm', 'Confirmer le transfert à « {{name}} » ? Tu deviendras admin du groupe.', { name }), { title: t('groupList.ask.transferTitle', 'Transférer la propriété'), kind: 'warning' }))) return;
        await groupsApi.transferOwnership(row.id, name);
        showToast({ variant: 'success', title: t('groupList.ask.transferred', 'Propriété transférée') });
      } else {
        await groupsApi.setAsGame(row.id, true, value.trim() || null);
        showToast({ variant: 'success', title: t('groupList.ask.gameSet', 'Groupe défini comme jeu') });
      }
      setAsk(null);
      refresh();
    } catch (e) {
      const title = kind === 'delete' ? t('groupList.ask.deleteRefused', 'Suppression refusée') : kind === 'transfer' ? t('groupList.ask.transferRefused', 'Transfert refusé') : t('groupList.refused', 'Action refusée');
      showToast({ variant: 'danger', title, description: errorText(e), durationMs: 3200, userError: true });
    }
  };

  const empty = search.trim()
    ? { title: t('groupList.empty.search', 'Aucun résultat'), description: t('groupList.empty.searchHint', 'Essaye un autre terme.') }
    : scope === 'public'
      ? { title: t('groupList.empty.public', 'Aucun groupe public'), description: t('groupList.empty.publicHint', 'Reviens plus tard ou crée le tien.') }
      : scope === 'joined'
        ? { title: t('groupList.empty.joined', 'Aucun groupe rejoint'), description: t('groupList.empty.joinedHint', 'Rejoins un groupe via un code d’invitation.') }
        : { title: t('groupList.empty.mine', 'Aucun groupe créé') };
  const staffAdmin = staffRole === 'admin' || staffRole === 'super_admin' || staffRole === 'owner';

  return (
    <aside className="qzn-groups-list" data-testid="groups-list" data-scope={scope}>
      <header className="qzn-groups-list-head">
        <h2>{t('groupes.title', 'Groupes')}</h2>
        <div className="qzn-groups-head-actions">
          <Button size="sm" variant="secondary" leftIcon={<Ticket size={14} />} onClick={() => setDialog('join')} data-testid="groups-join-open">{t('groupList.code', 'Code')}</Button>
          <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => setDialog('create')} data-testid="groups-create-open">{t('groupList.create', 'Créer')}</Button>
          {staffAdmin && <Button size="sm" variant="ghost" leftIcon={<Gamepad2 size={14} />} onClick={() => setDialog('official')}>{t('groupList.officialGame', 'Jeu officiel')}</Button>}
        </div>
      </header>
      <Tabs
        ariaLabel={t('groupList.lists', 'Listes de groupes')}
        value={scope}
        onChange={(v) => setScope(v as ListScope)}
        mobileDropdown={false}
        items={[
          { value: 'mine', label: t('groupList.scope.mine', 'Mes groupes') },
          { value: 'joined', label: t('groupList.scope.joined', 'Rejoints') },
          { value: 'public', label: t('groupList.scope.public', 'Publics') },
        ]}
      />
      <label className="qzn-groups-search">
        <Search size={14} aria-hidden="true" />
        <input type="search" placeholder={t('groupList.search', 'Rechercher un groupe')} aria-label={t('groupList.search', 'Rechercher un groupe')} value={search} onChange={(e) => setSearch(e.target.value)} data-testid="groups-search" />
      </label>
      {recentHere.length > 0 && (
        <section className="qzn-groups-recent" aria-label={t('groupList.resume', 'Reprendre')}>
          <h3>{t('groupList.resume', 'Reprendre')}</h3>
          {recentHere.map((r) => (
            <div key={r.channelId} className="qzn-groups-recent-row">
              <button type="button" onClick={() => useGroupsStore.getState().actions.setActiveGroup(r.groupId)}>{r.groupName}</button>
              {voiceOk[r.groupId]?.includes(r.channelId) && (
                <button type="button" onClick={() => {
                  const a = useGroupsStore.getState().actions;
                  a.setActiveGroup(r.groupId);
                  a.setActiveChannel(r.channelId);
                }}>{t('groupList.joinVoice', 'Rejoindre le vocal #{{channel}}', { channel: r.channelName })}</button>
              )}
            </div>
          ))}
        </section>
      )}
      {loading && !rows.length ? (
        <Spinner />
      ) : error && !rows.length ? (
        <EmptyState title={t('groupList.loadFailed', 'Impossible de charger')} description={error} />
      ) : !rows.length ? (
        <EmptyState title={empty.title} description={empty.description} />
      ) : (
        <ul className="qzn-groups-rows">
          {shown.map((row) => (
            <li key={row.id}>
              <div
                role="button"
                tabIndex={0}
                className={`qzn-group-row${row.id === activeId ? ' active' : ''}`}
                data-testid="group-row"
                data-group-id={row.id}
                style={row.bannerUrl ? { backgroundImage: `linear-gradient(90deg, rgba(2,4,10,.92), rgba(2,4,10,.6)), url(${JSON.stringify(row.bannerUrl)})` } : undefined}
                onClick={() => (scope === 'public' ? setPreviewId(row.id) : useGroupsStore.getState().actions.setActiveGroup(row.id))}
                onKeyDown={(e) => e.key === 'Enter' && (scope === 'public' ? setPreviewId(row.id) : useGroupsStore.getState().actions.setActiveGroup(row.id))}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenu({ row, at: { x: e.clientX, y: e.clientY } });
                }}
              >
                <GroupIcon name={row.name} icon={row.iconUrl} />
                <span className="qzn-group-row-text">
                  <strong>
                    {row.name}
                    {row.role === 'owner' && <Crown size={12} aria-label={t('groupList.owner', 'Propriétaire')} className="qzn-groups-crown" />}
                    {row.isOfficial && <ShieldCheck size={12} aria-label={t('groupList.officialGroup', 'Groupe officiel Qu3nzo')} />}
                    {row.kind === 'game' && <Gamepad2 size={12} aria-label={t('groupList.gameGroup', 'Groupe de jeu')} />}
                  </strong>
                  <small>{t('groupList.memberCount', row.memberCount > 1 ? '{{count}} membres' : '{{count}} membre', { count: row.memberCount })}</small>
                </span>
                {scope !== 'public' && (
                  <button
                    type="button"
                    className={`qzn-group-fav${favourites.includes(row.id) ? ' on' : ''}`}
                    aria-label={favourites.includes(row.id) ? t('groupList.unfavourite', 'Retirer des favoris') : t('groupList.favourite', 'Ajouter aux favoris')}
                    aria-pressed={favourites.includes(row.id)}
                    onClick={(e) => {
                      e.stopPropagation();
                      toggleFavourite(row.id);
                    }}
                  >
                    <Star size={14} />
                  </button>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
      <Pager pager={pager} total={rows.length} label={t('groupList.pager', 'groupe(s)')} hideWhenSingle />
      <CreateGroupDialog open={dialog === 'create'} onClose={() => setDialog(null)} />
      <JoinGroupDialog open={dialog === 'join'} onClose={() => setDialog(null)} />
      <OfficialGameDialog open={dialog === 'official'} onClose={() => setDialog(null)} onCreated={(id) => {
        refresh();
        if (id) useGroupsStore.getState().actions.setActiveGroup(id);
      }} />
      <PreviewDialog groupId={previewId} onClose={() => setPreviewId(null)} />
      {menu && <GroupMenu row={menu.row} at={menu.at} onClose={() => setMenu(null)} onChanged={refresh} onAsk={(kind, row) => setAsk({ kind, row })} />}
      <AskTextDialog
        open={!!ask}
        title={ask?.kind === 'delete' ? t('groupList.ask.deleteTitle', 'Supprimer le groupe') : ask?.kind === 'transfer' ? t('groupList.ask.transferTitle', 'Transférer la propriété') : t('groupList.menu.setGame', 'Définir comme jeu')}
        label={ask?.kind === 'delete' ? t('groupList.ask.deleteLabel', 'Tape le nom exact du groupe (« {{name}} ») pour confirmer', { name: ask.row.name }) : ask?.kind === 'transfer' ? t('groupList.ask.transferLabel', 'Pseudo du nouveau propriétaire') : t('groupList.ask.gameLabel', 'Slug du jeu')}
        initial={ask?.kind === 'game' ? gameSlugOf(ask.row.name) : ''}
        okLabel={ask?.kind === 'delete' ? t('groupList.ask.delete', 'Supprimer') : t('groupList.ask.confirm', 'Confirmer')}
        onSubmit={onAskSubmit}
        onClose={() => setAsk(null)}
      />
    </aside>
  );
}
