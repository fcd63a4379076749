// The party browser: the parties of the user's groups plus every public one,
// with filters, joining by number, the two inboxes, the creation dialog, and
// the party screen shown inline when a party is opened.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, RefreshCw } from 'lucide-react';
import { ArrowLeft } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useToastStore } from '../../shell/stores/toast';
import { read, write } from '../../shell/swrCache';
import { showToast } from '../../shell/toasts';
import { usePolling, useReloadWhenBack } from '../../shell/usePolling';
import { partiesApi, type GroupParty } from '../api';
import { CreatePartyDialog } from '../CreatePartyDialog';
import { PartyInboxes } from '../Inboxes';
import { filterParties, parseJoinNumber, partiesFromRows, typeCounts, type Party, type PartyFilter } from '../logic';
import { PartyScreen } from '../PartyScreen';
import { PartyFilters, PartyRow, PartyRowsSkeleton } from '../PartyRow';
import { SoloQueueBanner, useSoloQueue } from '../SoloQueueBanner';
import '../parties.css';

const REFRESH_MS = 6_000;

export function Parties() {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const pending = useNavigationStore((st) => st.pendingPartyOpen);
  const cacheKey = `parties:global:${token ?? ''}`;
  // The cache holds the decoded list the last call answered (the feed, which
  // shares the key, stores the same list): it is read as parties every time.
  const [list, setList] = useState<Party[] | null>(() => {
    const cached = read<GroupParty[]>(cacheKey);
    return cached == null ? null : partiesFromRows(cached);
  });
  const [loading, setLoading] = useState(false);
  const [openId, setOpenId] = useState<number | null>(null);
  // The party the caller has just joined from here: its screen asks no second time.
  const [joinedId, setJoinedId] = useState<number | null>(null);
  const [filter, setFilter] = useState<PartyFilter>({ type: 'all', status: 'all', query: '' });
  const [joinText, setJoinText] = useState('');
  const [creating, setCreating] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);
  // The toast that says the list could not be read, closed once it is read,
  // and its sentence, shown in place of a list never read (no list is known
  // to be empty then).
  const failure = useRef<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);

  const load = useCallback(
    async (silent: boolean) => {
      if (!silent) setLoading(true);
      try {
        const rows = await partiesApi.globalList();
        write(cacheKey, rows);
        setList(partiesFromRows(rows));
        if (failure.current) useToastStore.getState().actions.removeToast(failure.current);
        failure.current = null;
        setFailed(null);
      } catch (e) {
        if (!silent) {
          if (failure.current) useToastStore.getState().actions.removeToast(failure.current);
          failure.current = showToast({ variant: 'danger', title: t('parties.loadFailed', 'Échec chargement parties'), description: errorText(e), userError: true });
          setFailed(errorText(e));
        }
      } finally {
        if (!silent) setLoading(false);
      }
    },
    [cacheKey, t],
  );
  useEffect(() => {
    if (token) void load(false);
  }, [token, load]);
  // The pane stays mounted once shown: the list refreshes only while it shows.
  const shown = useNavigationStore((st) => st.mainView === 'parties' || (!st.mainView && !st.settingsOpen && (st.navTab === 'globe' || st.navTab === 'home') && st.scope === 'servers'));
  usePolling(() => load(true), REFRESH_MS, !!token && openId === null && shown);
  // A list that failed while the client or its database was out of reach
  // loads again as soon as calls answer again.
  useReloadWhenBack(() => load(true), failed !== null);

  // Another screen asked to open a party here.
  useEffect(() => {
    if (!pending) return;
    const id = Number(pending.partyId);
    useNavigationStore.getState().actions.consumePartyOpen();
    if (Number.isSafeInteger(id) && id > 0) setOpenId(id);
  }, [pending]);

  const open = (id: number, joined = false) => {
    setOpenId(id);
    setJoinedId(joined ? id : null);
    setReloadKey((k) => k + 1);
  };
  // The solo queue is followed whatever the pane shows: a match made while
  // another party is open still brings the caller to his match.
  const waiting = useSoloQueue((partyId) => {
    if (shown) open(partyId);
    else useNavigationStore.getState().actions.requestOpenParty(String(partyId));
  });
  const closeParty = useCallback(() => {
    setOpenId(null);
    setReloadKey((k) => k + 1);
    void load(true);
  }, [load]);

  const joinByNumber = async () => {
    const id = parseJoinNumber(joinText);
    if (id === null) return;
    try {
      await partiesApi.join(id);
      showToast({ variant: 'success', title: t('parties.joined', 'Partie #{{id}} rejointe', { id }), durationMs: 1800 });
      setJoinText('');
      void load(true);
      open(id, true);
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.joinFailed', 'Impossible de rejoindre #{{id}}', { id }), description: errorText(e), durationMs: 3200, userError: true });
    }
  };

  if (openId !== null) {
    return (
      <div className="qzn-parties" data-testid="parties-screen" data-mode="party">
        <button type="button" className="qzn-party-back" onClick={closeParty}><ArrowLeft size={14} /> {t('parties.back', 'Toutes les parties')}</button>
        <PartyScreen key={openId} partyId={openId} joined={joinedId === openId} onClose={closeParty} />
      </div>
    );
  }

  const rows = list ? filterParties(list, filter) : [];
  const counts = list && { byType: typeCounts(list), total: list.length };
  const filtered = filter.type !== 'all' || filter.status !== 'all' || !!filter.query.trim();
  return (
    <div className="qzn-parties" data-testid="parties-screen" data-mode="list">
      <header className="qzn-parties-head">
        <h3>
          {t('parties.title', 'Parties')} {list !== null && <small data-testid="parties-count">{`${rows.length} ${rows.length > 1 ? t('parties.actives', 'actives') : t('parties.active', 'active')}`}</small>}
        </h3>
        <div className="qzn-parties-tools">
          <input inputMode="numeric" aria-label={t('parties.joinPlaceholder', 'N° de partie')} placeholder={t('parties.joinPlaceholder', 'N° de partie')} value={joinText}
            onChange={(e) => setJoinText(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void joinByNumber()} data-testid="parties-join-input" />
          <Button size="sm" variant="secondary" onClick={joinByNumber} data-testid="parties-join">{t('parties.join', 'Rejoindre')}</Button>
          <Button size="sm" variant="ghost" loading={loading} leftIcon={<RefreshCw size={14} />} onClick={() => load(false)}>{t('parties.refresh', 'Rafraîchir')}</Button>
          <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => setCreating(true)} data-testid="parties-create">{t('parties.create', 'Créer une partie')}</Button>
        </div>
      </header>
      {waiting && <SoloQueueBanner entry={waiting} />}
      <PartyInboxes reloadKey={reloadKey} active={shown} onOpen={(id) => { open(id, true); void load(true); }} />
      <PartyFilters filter={filter} setFilter={setFilter} counts={counts} />
      {list === null && failed !== null ? (
        <div data-testid="parties-failure">
          <EmptyState title={t('parties.loadFailed', 'Échec chargement parties')} description={failed} />
        </div>
      ) : list === null ? (
        <PartyRowsSkeleton />
      ) : rows.length ? (
        <ul className="qzn-party-rows" data-testid="parties-list">
          {rows.map((p) => <PartyRow key={p.id} party={p} onOpen={(x) => open(x.id)} />)}
        </ul>
      ) : filtered ? (
        <EmptyState title={t('parties.noMatch', 'Aucun résultat')} description={t('parties.noMatchText', 'Essaie un autre filtre, ou efface la recherche.')} />
      ) : (
        <EmptyState title={t('parties.none', 'Aucune partie active')} description={t('parties.noneText', "Tu vois ici les parties de tes groupes + toutes les parties publiques. Crée-en une depuis l'onglet Parties d'un de tes groupes.")} />
      )}
      <CreatePartyDialog open={creating} onClose={() => setCreating(false)} onCreated={(p) => setList((l) => [p, ...(l ?? []).filter((x) => x.id !== p.id)])} />
    </div>
  );
}
